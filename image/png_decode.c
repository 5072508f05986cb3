/*
 * Decodes one PNG with libpng, from memory or a read callback, into 8-bit RGBA rows that the sink
 * provides. PngCreate sets up the job and its limits, PngDecode reads the header, checks the size,
 * sets the conversions and reads the rows, and PngFinish frees everything on success and failure
 * alike. Errors inside libpng or PngRead jump back to PngDecode.
 */
#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include "decode.h"

typedef struct PngInput {
    const KestrumByteSource* source;
    size_t position; /* in memory */
} PngInput;

/* Everything a decode allocates hangs off the job, so the caller can free it whether
 * the decode returned or jumped out. */
typedef struct PngJob {
    png_structp png;
    png_infop info;
    const KestrumDecodeLimits* limits;
    const KestrumImageSink* sink;
    uint32_t width;
    uint32_t height;
    png_bytep* rows;
} PngJob;

static void PngFail(png_structp png, png_const_charp message) {
    (void)message;
    /* An error handler must not return to libpng, and PngRead relies on this: nothing after its
       png_error calls runs. */
    png_longjmp(png, 1);
}

static void PngIgnoreWarning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

static void PngRead(png_structp png, png_bytep data, size_t length) {
    PngInput* input = (PngInput*)png_get_io_ptr(png);
    const KestrumByteSource* source = input->source;
    if (source->read == NULL) {
        const size_t size = source->bytes != NULL ? source->size : 0;
        /* Compares with the bytes left, because position + length could overflow. With 10 bytes
           and position 8, a request for 4 fails, as only 2 are left. */
        if (length > size - input->position) png_error(png, "truncated");
        memcpy(data, source->bytes + input->position, length);
        input->position += length;
        return;
    }
    while (length > 0) {
        const size_t got = source->read(source->context, data, length);
        /* Short reads are fine and the loop asks again; 0 means the data ended early, and a count
           above the request is refused. */
        if (got == 0 || got > length) png_error(png, "truncated");
        data += got;
        length -= got;
    }
}

static int PngWithinLimits(const PngJob* job) {
    const uint32_t width = png_get_image_width(job->png, job->info);
    const uint32_t height = png_get_image_height(job->png, job->info);
    return KestrumFitsLimits(width, height, job->limits);
}

/* Every variant (palette, grey, low bit depths, 16 bits, transparency chunk) becomes
 * 8-bit RGBA; an image without alpha gets 255. */
static void PngAskForRgba(const PngJob* job) {
    png_set_expand(job->png);
    png_set_scale_16(job->png);
    png_set_gray_to_rgb(job->png);
    png_set_add_alpha(job->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(job->png);
    /* Must follow the requests above: it makes libpng report the row size after conversion, which
       PngStart checks. */
    png_read_update_info(job->png, job->info);
}

static int PngStart(PngJob* job) {
    /* The sink's rows hold four bytes a pixel, 400 for a width of 100, so a longer row would write
       past its end. */
    if (png_get_rowbytes(job->png, job->info) != (size_t)job->width * 4) return 0;
    return job->sink->start(job->sink->context, job->width, job->height);
}

/* Row by row into the sink; an interlaced image revisits every row in each pass, so it
 * takes all its rows at once. */
static int PngReadRows(PngJob* job) {
    uint32_t y;
    if (png_get_interlace_type(job->png, job->info) == PNG_INTERLACE_NONE) {
        for (y = 0; y < job->height; ++y) {
            png_bytep row = job->sink->row(job->sink->context, y);
            if (row == NULL) return 0;
            png_read_row(job->png, row, NULL);
        }
        return 1;
    }
    job->rows = (png_bytep*)malloc(sizeof(png_bytep) * job->height);
    if (job->rows == NULL) return 0;
    /* libpng writes through these pointers in every pass, so the sink must not move a row once it
       has handed it out. */
    for (y = 0; y < job->height; ++y) {
        job->rows[y] = job->sink->row(job->sink->context, y);
        if (job->rows[y] == NULL) return 0;
    }
    png_read_image(job->png, job->rows);
    return 1;
}

/* The only function that sets a jump target; libpng's errors land here. */
static int PngDecode(PngJob* job) {
    if (setjmp(png_jmpbuf(job->png))) return 0;
    png_read_info(job->png, job->info);
    if (!PngWithinLimits(job)) return 0;
    job->width = png_get_image_width(job->png, job->info);
    job->height = png_get_image_height(job->png, job->info);
    PngAskForRgba(job);
    if (!PngStart(job) || !PngReadRows(job)) return 0;
    /* Reads on to the end chunk, so a file cut off after its last row still fails. */
    png_read_end(job->png, NULL);
    return 1;
}

static void PngCreate(PngJob* job, const KestrumDecodeLimits* limits, const KestrumImageSink* sink) {
    memset(job, 0, sizeof *job);
    job->limits = limits;
    job->sink = sink;
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, PngFail, PngIgnoreWarning);
    if (job->png == NULL) return;
    job->info = png_create_info_struct(job->png);
    /* This bounds each side only; PngWithinLimits also checks the total number of pixels. */
    png_set_user_limits(job->png, limits->maxSide, limits->maxSide);
    png_set_chunk_malloc_max(job->png, limits->pngChunkMemory);
    png_set_chunk_cache_max(job->png, limits->pngChunkCount);
}

static int PngFinish(PngJob* job) {
    const int ok = job->png != NULL && job->info != NULL && PngDecode(job);
    png_destroy_read_struct(&job->png, &job->info, NULL);
    free(job->rows);
    return ok;
}

int KestrumDecodePng(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                     const KestrumImageSink* sink) {
    PngInput input;
    PngJob job;
    input.source = source;
    input.position = 0;
    PngCreate(&job, limits, sink);
    /* libpng keeps the address of input, which therefore has to live until PngFinish has destroyed
       the decoder. */
    if (job.png != NULL) png_set_read_fn(job.png, &input, PngRead);
    return PngFinish(&job);
}
