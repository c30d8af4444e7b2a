/* A GTK 4 program that does nothing but put BYTES bytes of text on the clipboard and keep
 * serving it: the floor to compare the program's copying with.
 *
 *   bare_clipboard_owner BYTES      (on $DISPLAY; prints "ready" once the text is set)
 */

#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: bare_clipboard_owner BYTES\n");
        return 2;
    }
    const size_t bytes = strtoul(argv[1], NULL, 10);
    gtk_init();
    char* text = g_malloc(bytes + 1);
    for (size_t i = 0; i < bytes; ++i) text[i] = (i % 81 == 80) ? '\n' : (char)('a' + i % 26);
    text[bytes] = '\0';
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), text);
    g_free(text);
    printf("ready\n");
    fflush(stdout);
    for (;;) g_main_context_iteration(NULL, TRUE);
}
