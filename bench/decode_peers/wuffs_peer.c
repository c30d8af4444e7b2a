/* The only file that compiles Wuffs' single-file release (its path comes from the build as
 * ANIMPAD_WUFFS_SOURCE, after CMake has checked its checksum); only the GIF decoder and what it
 * needs are compiled in. */

#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__STATIC_FUNCTIONS
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include ANIMPAD_WUFFS_SOURCE

#include <stdlib.h>

#include "wuffs_peer.h"

/* Grows the buffer to hold at least size bytes; false when memory ran out. */
static int reserve(uint8_t** buffer, size_t* capacity, size_t size) {
    if (size <= *capacity) return 1;
    uint8_t* grown = realloc(*buffer, size);
    if (grown == NULL) return 0;
    *buffer = grown;
    *capacity = size;
    return 1;
}

int wuffs_peer_decode(const uint8_t* gif, size_t size, struct wuffs_peer_buffers* buffers,
                      const char** failure) {
    static const char out_of_memory[] = "out of memory";
    wuffs_gif__decoder decoder;
    wuffs_base__status status = wuffs_gif__decoder__initialize(
        &decoder, sizeof decoder, WUFFS_VERSION, WUFFS_INITIALIZE__DEFAULT_OPTIONS);
    if (!wuffs_base__status__is_ok(&status)) goto refused;

    wuffs_base__io_buffer source = wuffs_base__ptr_u8__reader((uint8_t*)gif, size, true);
    wuffs_base__image_config image = {0};
    status = wuffs_gif__decoder__decode_image_config(&decoder, &image, &source);
    if (!wuffs_base__status__is_ok(&status)) goto refused;

    /* One byte per pixel, the colour indices, as the other decoders give them. An indexed pixel
     * buffer keeps its 256-entry palette after the pixels. */
    const uint32_t width = wuffs_base__pixel_config__width(&image.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&image.pixcfg);
    wuffs_base__pixel_config__set(&image.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
    const size_t canvas = (size_t)width * height + 4 * 256;
    const uint64_t work = wuffs_gif__decoder__workbuf_len(&decoder).max_incl;
    if (!reserve(&buffers->pixels, &buffers->pixels_size, canvas) ||
        !reserve(&buffers->work, &buffers->work_size, work > 0 ? (size_t)work : 1)) {
        *failure = out_of_memory;
        return -1;
    }
    wuffs_base__pixel_buffer pixels;
    status = wuffs_base__pixel_buffer__set_from_slice(
        &pixels, &image.pixcfg, wuffs_base__make_slice_u8(buffers->pixels, canvas));
    if (!wuffs_base__status__is_ok(&status)) goto refused;

    int frames = 0;
    for (;;) {
        wuffs_base__frame_config frame = {0};
        status = wuffs_gif__decoder__decode_frame_config(&decoder, &frame, &source);
        if (status.repr == wuffs_base__note__end_of_data) break;
        if (!wuffs_base__status__is_ok(&status)) goto refused;
        status = wuffs_gif__decoder__decode_frame(
            &decoder, &pixels, &source, WUFFS_BASE__PIXEL_BLEND__SRC,
            wuffs_base__make_slice_u8(buffers->work, (size_t)work), NULL);
        if (!wuffs_base__status__is_ok(&status)) goto refused;
        ++frames;
    }
    return frames;

refused:
    *failure = wuffs_base__status__message(&status);
    return -1;
}

void wuffs_peer_free(struct wuffs_peer_buffers* buffers) {
    free(buffers->pixels);
    free(buffers->work);
    buffers->pixels = buffers->work = NULL;
    buffers->pixels_size = buffers->work_size = 0;
}

const char* wuffs_peer_version(void) { return WUFFS_VERSION_STRING; }
