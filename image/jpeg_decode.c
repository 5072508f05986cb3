#include <setjmp.h>
#include <stdio.h> /* jpeglib.h needs FILE */
#include <string.h>

#include <jpeglib.h>
#include <jerror.h>

#include "decode.h"

/* A stream source, as libjpeg's own file source works: a buffer refilled on demand. */
typedef struct JpegStream {
    struct jpeg_source_mgr manager;
    const KestrumByteSource* source;
    JOCTET buffer[16384];
} JpegStream;

/* Everything a decode allocates hangs off the job, so the caller can free it whether
 * the decode returned or jumped out. */
typedef struct JpegJob {
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr errors;
    struct jpeg_progress_mgr progress;
    jmp_buf jump;
    int created;
    const KestrumDecodeLimits* limits;
    const KestrumByteSource* source;
    JpegStream stream;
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

static void JpegStreamStart(j_decompress_ptr cinfo) {
    (void)cinfo;
}

/* At the stream's end the data is cut short: say so (a warning, which fails the decode)
 * and hand over an end marker, as libjpeg's file source does. */
static boolean JpegStreamFill(j_decompress_ptr cinfo) {
    JpegStream* stream = (JpegStream*)cinfo->src;
    size_t got = stream->source->read(stream->source->context, stream->buffer, sizeof stream->buffer);
    if (got == 0 || got > sizeof stream->buffer) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        stream->buffer[0] = (JOCTET)0xFF;
        stream->buffer[1] = (JOCTET)JPEG_EOI;
        got = 2;
    }
    stream->manager.next_input_byte = stream->buffer;
    stream->manager.bytes_in_buffer = got;
    return TRUE;
}

static void JpegStreamSkip(j_decompress_ptr cinfo, long count) {
    struct jpeg_source_mgr* manager = cinfo->src;
    if (count <= 0) return;
    while ((size_t)count > manager->bytes_in_buffer) {
        count -= (long)manager->bytes_in_buffer;
        JpegStreamFill(cinfo);
    }
    manager->next_input_byte += count;
    manager->bytes_in_buffer -= (size_t)count;
}

static void JpegStreamEnd(j_decompress_ptr cinfo) {
    (void)cinfo;
}

static void JpegUseStream(JpegJob* job) {
    JpegStream* stream = &job->stream;
    stream->source = job->source;
    stream->manager.init_source = JpegStreamStart;
    stream->manager.fill_input_buffer = JpegStreamFill;
    stream->manager.skip_input_data = JpegStreamSkip;
    stream->manager.resync_to_restart = jpeg_resync_to_restart;
    stream->manager.term_source = JpegStreamEnd;
    stream->manager.bytes_in_buffer = 0;
    stream->manager.next_input_byte = NULL;
    job->cinfo.src = &stream->manager;
}

static int JpegWithinLimits(const JpegJob* job) {
    const uint32_t width = job->cinfo.image_width;
    const uint32_t height = job->cinfo.image_height;
    return KestrumFitsLimits(width, height, job->limits);
}

static void JpegOpen(JpegJob* job) {
    jpeg_create_decompress(&job->cinfo);
    job->created = 1;
    job->cinfo.mem->max_memory_to_use = job->limits->jpegMemory;
    job->progress.progress_monitor = JpegCountScans;
    job->cinfo.progress = &job->progress;
    if (job->source->read != NULL) {
        JpegUseStream(job);
    } else {
        const unsigned long size = job->source->bytes != NULL ? (unsigned long)job->source->size : 0;
        jpeg_mem_src(&job->cinfo, job->source->bytes, size);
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

int KestrumDecodeJpeg(const KestrumByteSource* source, const KestrumDecodeLimits* limits,
                      const KestrumImageSink* sink) {
    JpegJob job;
    memset(&job, 0, sizeof job);
    job.limits = limits;
    job.source = source;
    job.sink = sink;
    return JpegRun(&job);
}
