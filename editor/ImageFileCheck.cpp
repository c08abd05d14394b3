/*
 * Checks whether a PNG or JPEG file would decode without error by running libpng or libjpeg over
 * it from memory. It applies the same transforms and reading order as the framework, but its error
 * handlers jump back to the caller instead of returning. decodesCleanly picks a reader by the same
 * leading bytes the framework uses to claim a file, and lets any other file through unread. Each
 * reader keeps its state on the heap, where it outlives the jump, and destroys the library's
 * structs on both the failure and the success path. Decoded rows go into one reused buffer and are
 * thrown away, because only success counts.
 */
#include "ImageFileCheck.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace layout
{
namespace
{
// The framework's readers claim a file by these bytes: "PNG" after any first byte, and a JPEG
// start-of-image marker followed by another marker in a file of at least 24 bytes.
constexpr std::size_t kPngClaimBytes = 4;
constexpr std::size_t kJpegClaimBytes = 24;
constexpr unsigned char kJpegMarker = 0xff;
constexpr unsigned char kJpegStart = 0xd8;

// Every pixel the framework's PNG reader asks libpng for: 8-bit red, green, blue and alpha.
constexpr std::size_t kPngBytesPerPixel = 4;
constexpr png_uint_32 kOpaqueFiller = 0xff;

bool claimedAsPng(const unsigned char* p, std::size_t size)
{
    // p[0] is never looked at. The size check covers the reads of p[1] to p[3], so a 3-byte file
    // is not claimed even if its bytes spell "xPN".
    return size >= kPngClaimBytes && p[1] == 'P' && p[2] == 'N' && p[3] == 'G';
}

bool claimedAsJpeg(const unsigned char* p, std::size_t size)
{
    // A file shorter than 24 bytes is not claimed, so decodesCleanly passes it without reading it.
    return size >= kJpegClaimBytes && p[0] == kJpegMarker && p[1] == kJpegStart && p[2] == kJpegMarker;
}

// The read cursor shared by successive pngRead calls: at only grows and never passes size. row
// holds one RGBA output row and is reused for every row of every pass.
struct PngReading
{
    PngReading(const unsigned char* bytes, std::size_t length) : data(bytes), size(length) {}

    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
    std::vector<png_byte> row;
};

// libpng needs its error handler not to return, so this jumps to the buffer set in pngDecodes and
// abandons the read.
[[noreturn]] void pngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warnings are dropped so that decoding goes on as far as libpng allows.
void pngWarned(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto& reading = *static_cast<PngReading*>(png_get_io_ptr(png));
    // Comparing with the remaining count cannot overflow, because at never exceeds size. For
    // example, with size 100, at 96 and length 8, 8 > 4 fails the read instead of copying past the
    // end.
    if (length > reading.size - reading.at)
        png_error(png, "read beyond the file");
    std::memcpy(out, reading.data + reading.at, length);
    reading.at += length;
}

// The framework's steps: the header, the same transforms, every row of every pass, the end.
void readPng(png_structp png, png_infop info, PngReading& reading)
{
    png_set_read_fn(png, &reading, pngRead);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_expand(png);
    // Files without alpha get an opaque filler byte after each RGB triple, so every row has
    // exactly kPngBytesPerPixel bytes per pixel, as the buffer below assumes.
    png_set_add_alpha(png, kOpaqueFiller, PNG_FILLER_AFTER);

    // An interlaced image needs each row read once per pass; a non-interlaced image reports one
    // pass.
    const int passes = png_set_interlace_handling(png);
    png_start_read_image(png);
    reading.row.resize(static_cast<std::size_t>(width) * kPngBytesPerPixel);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reading.row.data(), nullptr);
    // Reading through the end chunks makes a damaged tail fail the check as well.
    png_read_end(png, info);
}

bool pngDecodes(const unsigned char* data, std::size_t size)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Objects the reading changes live outside this frame, which the jump returns to.
    const auto reading = std::make_unique<PngReading>(data, size);
    // setjmp returns nonzero when pngFailed jumps back here. Both structs are then destroyed and
    // the file is refused.
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    readPng(png, info, *reading);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Holds libjpeg's structs and the jump buffer in one heap object, so jpegFailed can reach the
// buffer through client_data.
struct JpegReading
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    std::jmp_buf failed;
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    std::longjmp(static_cast<JpegReading*>(info->client_data)->failed, 1);
}

// Messages are suppressed. The source hooks have nothing to set up or release, because the whole
// file is already one buffer.
void jpegEmitted(j_common_ptr, int) {}
void jpegOutput(j_common_ptr) {}
void jpegNothing(j_decompress_ptr) {}

// The framework's source has nothing more to give: libjpeg would suspend, or go on in an
// undefined state past an error. Either fails the check.
boolean jpegNeedsMore(j_decompress_ptr info)
{
    jpegFailed(reinterpret_cast<j_common_ptr>(info));
}

void jpegSkip(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    // No refill can follow a skip, so a skip longer than the bytes left fails the check. For
    // example, a skip of 20 with 10 bytes left fails.
    if (static_cast<unsigned long>(count) > info->src->bytes_in_buffer)
        jpegFailed(reinterpret_cast<j_common_ptr>(info));
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

// The framework's steps: header, output size, RGB output, every scanline, the end.
void readJpeg(JpegReading& reading)
{
    auto& info = reading.info;
    jpeg_read_header(&info, TRUE);
    jpeg_calc_output_dimensions(&info);
    // Set between computing the output dimensions and starting decompression, so the colour
    // conversion is in force for every scanline.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // One scanline buffer from the image pool, which libjpeg frees itself when decompression
    // finishes or the struct is destroyed.
    JSAMPARRAY rows =
        (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                  info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
}

bool jpegDecodes(const unsigned char* data, std::size_t size)
{
    const auto reading = std::make_unique<JpegReading>();
    reading->info.err = jpeg_std_error(&reading->errors);
    reading->errors.error_exit = jpegFailed;
    reading->errors.emit_message = jpegEmitted;
    reading->errors.output_message = jpegOutput;
    reading->info.client_data = reading.get();
    // Set before jpeg_create_decompress, so a failure anywhere afterwards lands here and destroys
    // the decompressor.
    if (setjmp(reading->failed) != 0)
    {
        jpeg_destroy_decompress(&reading->info);
        return false;
    }
    jpeg_create_decompress(&reading->info);
    auto& source = reading->source;
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    source.init_source = jpegNothing;
    source.fill_input_buffer = jpegNeedsMore;
    source.skip_input_data = jpegSkip;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = jpegNothing;
    reading->info.src = &source;
    readJpeg(*reading);
    jpeg_destroy_decompress(&reading->info);
    return true;
}
} // namespace

bool decodesCleanly(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (claimedAsPng(bytes, size))
        return pngDecodes(bytes, size);
    if (claimedAsJpeg(bytes, size))
        return jpegDecodes(bytes, size);
    // Any other file is left to the framework unchecked.
    return true;
}

} // namespace layout
