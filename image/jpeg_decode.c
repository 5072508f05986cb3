#include <setjmp.h>
#include <stdio.h> /* jpeglib.h needs FILE */
#include <string.h>

#include <jpeglib.h>

#include "decode.h"

/* Everything a decode allocates hangs off the job, so the caller can free it whether
 * the decode returned or jumped out. */
typedef struct JpegJob {
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr errors;
    struct jpeg_progress_mgr progress;
    jmp_buf jump;
    int created;
    const KestrumDecodeLimits* limits;
    const unsigned char* bytes;
    size_t size;
    FILE* file;
    const KestrumImageSink* sink;
    int cmyk;
} JpegJob;

static void JpegFail(j_common_ptr cinfo) {
    JpegJob* job = (JpegJob*)cinfo->client_data;
    longjmp(job->jump, 1);
}

/* Every libjpeg warning reports corrupt data (a bad code, a missing marker, the data
 * ending early). The decoder would carry on by inventing the rest, which lets a few
 * bytes stand for a whole large image, so a warning fails the decode. */
static void JpegWarningFails(j_common_ptr cinfo, int level) {
    if (level < 0) JpegFail(cinfo);
}

static void JpegSilence(j_common_ptr cinfo) {
    (void)cinfo;
}

static void JpegCountScans(j_common_ptr cinfo) {
    JpegJob* job = (JpegJob*)cinfo->client_data;
    if (job->cinfo.input_scan_number > job->limits->jpegScans) JpegFail(cinfo);
}

static int JpegWithinLimits(const JpegJob* job) {
    const uint32_t width = job->cinfo.image_width;
    const uint32_t height = job->cinfo.image_height;
    return width > 0 && height > 0 && width <= job->limits->maxSide && height <= job->limits->maxSide &&
           (uint64_t)width * height <= job->limits->maxPixels;
}

static void JpegOpen(JpegJob* job) {
    jpeg_create_decompress(&job->cinfo);
    job->created = 1;
    job->cinfo.mem->max_memory_to_use = job->limits->jpegMemory;
    job->progress.progress_monitor = JpegCountScans;
    job->cinfo.progress = &job->progress;
    if (job->file != NULL) {
        jpeg_stdio_src(&job->cinfo, job->file);
    } else {
        jpeg_mem_src(&job->cinfo, job->bytes, (unsigned long)job->size);
    }
}

static int JpegStart(JpegJob* job) {
    if (job->cinfo.output_components != 4 || job->cinfo.output_width != job->cinfo.image_width ||
        job->cinfo.output_height != job->cinfo.image_height) {
        return 0;
    }
    return job->sink->start(job->sink->context, job->cinfo.output_width, job->cinfo.output_height);
}

/* libjpeg converts CMYK and YCCK to CMYK only. Files with an Adobe marker (every YCCK
 * file among them) store 255 - ink, the others the ink itself; either way red is
 * (255 - cyan ink) x (255 - black ink) / 255, rounded, and likewise green and blue. The
 * four bytes of a pixel become its r, g, b, a in place. */
static void CmykToRgba(unsigned char* row, uint32_t width, int inverted) {
    const unsigned flip = inverted ? 0u : 255u;
    uint32_t x;
    for (x = 0; x < width; ++x, row += 4) {
        const unsigned k = row[3] ^ flip;
        row[0] = (unsigned char)(((row[0] ^ flip) * k + 127) / 255);
        row[1] = (unsigned char)(((row[1] ^ flip) * k + 127) / 255);
        row[2] = (unsigned char)(((row[2] ^ flip) * k + 127) / 255);
        row[3] = 255;
    }
}

/* The only function that sets a jump target; libjpeg's errors land here. */
static int JpegDecode(JpegJob* job) {
    if (setjmp(job->jump)) return 0;
    JpegOpen(job);
    jpeg_read_header(&job->cinfo, TRUE);
    if (!JpegWithinLimits(job)) return 0;
    /* Grey, RGB and YCbCr come out as RGBA with alpha 255; CMYK is converted here. */
    job->cmyk = job->cinfo.jpeg_color_space == JCS_CMYK || job->cinfo.jpeg_color_space == JCS_YCCK;
    job->cinfo.out_color_space = job->cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&job->cinfo);
    if (!JpegStart(job)) return 0;
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        JSAMPROW row = job->sink->row(job->sink->context, job->cinfo.output_scanline);
        if (row == NULL) return 0;
        if (jpeg_read_scanlines(&job->cinfo, &row, 1) == 1 && job->cmyk) {
            CmykToRgba(row, job->cinfo.output_width, job->cinfo.saw_Adobe_marker);
        }
    }
    jpeg_finish_decompress(&job->cinfo);
    return 1;
}

static int JpegRun(JpegJob* job) {
    int ok;
    job->cinfo.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = JpegFail;
    job->errors.emit_message = JpegWarningFails;
    job->errors.output_message = JpegSilence;
    job->cinfo.client_data = job;
    ok = JpegDecode(job);
    if (job->created) jpeg_destroy_decompress(&job->cinfo);
    return ok;
}

int KestrumDecodeJpegMemory(const unsigned char* bytes, size_t size, const KestrumDecodeLimits* limits,
                            const KestrumImageSink* sink) {
    JpegJob job;
    memset(&job, 0, sizeof job);
    job.limits = limits;
    job.sink = sink;
    job.bytes = bytes;
    job.size = bytes != NULL ? size : 0;
    return JpegRun(&job);
}

int KestrumDecodeJpegFile(FILE* file, const KestrumDecodeLimits* limits, const KestrumImageSink* sink) {
    JpegJob job;
    memset(&job, 0, sizeof job);
    job.limits = limits;
    job.sink = sink;
    job.file = file;
    return JpegRun(&job);
}
