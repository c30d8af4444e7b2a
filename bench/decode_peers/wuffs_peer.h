#pragma once
/* Wuffs' GIF decoder as a peer of the decoding comparison, behind a C interface of our own: the
 * single-file release is C, and its declarations stay out of the bench's C++. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The pixel and work buffers a decode writes into, kept from one decode to the next as a
 * program showing many GIFs would keep them; free them with wuffs_peer_free. */
struct wuffs_peer_buffers {
    uint8_t* pixels;
    size_t pixels_size;
    uint8_t* work;
    size_t work_size;
};

/* Reads the GIF from memory and decodes the colour indices of every frame into one canvas, each
 * frame drawn over the one before. Returns the number of frames decoded, or -1 with *failure set
 * to Wuffs' own message when it refuses the file (or memory ran out). */
int wuffs_peer_decode(const uint8_t* gif, size_t size, struct wuffs_peer_buffers* buffers,
                      const char** failure);

void wuffs_peer_free(struct wuffs_peer_buffers* buffers);

/* The release compiled in, as Wuffs states it: "0.4.0-alpha.9+3837.20240914". */
const char* wuffs_peer_version(void);

#ifdef __cplusplus
}
#endif
