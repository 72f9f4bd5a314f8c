#include "tests/support/ImageTestCodecs.h"

#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace Veltrane::ImageTestCodecs {

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

struct PngSource {
    const Bytes* bytes;
    std::size_t position;
};

void PngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->position + length > source->bytes->size()) png_error(png, "read past end");
    std::memcpy(data, source->bytes->data() + source->position, length);
    source->position += length;
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

struct GifOutput {
    Bytes* bytes;
};

int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

int GifRead(GifFileType* gif, GifByteType* data, int length) {
    auto* source = static_cast<PngSource*>(gif->UserData);
    const std::size_t left = source->bytes->size() - source->position;
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(length));
    std::memcpy(data, source->bytes->data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

}  // namespace

Bytes EncodePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_compression_level(png, spec.compressionLevel);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!spec.transparency.empty()) {
        if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
        } else {
            png_color_16 value{};
            auto at = [&](std::size_t k) {
                return static_cast<png_uint_16>((spec.transparency[k * 2] << 8) | spec.transparency[k * 2 + 1]);
            };
            if (spec.colourType == PNG_COLOR_TYPE_GRAY) {
                value.gray = at(0);
            } else {
                value.red = at(0);
                value.green = at(1);
                value.blue = at(2);
            }
            png_set_tRNS(png, info, nullptr, 0, &value);
        }
    }
    png_write_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(static_cast<std::size_t>(spec.height));
    for (int y = 0; y < spec.height; ++y)
        rows[y] = const_cast<png_bytep>(spec.samples.data() + std::size_t(y) * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool DecodePng(const Bytes& file, int& width, int& height, Bytes& rgba) {
    PngSource source{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, PngRead);
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    const int colourType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rgba.assign(std::size_t(width) * height * 4, 0);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = rgba.data() + std::size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Bytes EncodeJpeg(const JpegSpec& spec, const Bytes& rgba) {
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(spec.width);
    info.image_height = static_cast<JDIMENSION>(spec.height);
    info.input_components = spec.grey ? 1 : 3;
    info.in_color_space = spec.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, spec.quality, TRUE);
    info.dct_method = JDCT_ISLOW;
    if (!spec.grey) {
        info.comp_info[0].h_samp_factor = spec.hSampling;
        info.comp_info[0].v_samp_factor = spec.vSampling;
        info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
        info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
    }
    info.restart_interval = static_cast<unsigned int>(spec.restartInterval);
    if (spec.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(std::size_t(spec.width) * (spec.grey ? 1 : 3));
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* in = rgba.data() + std::size_t(info.next_scanline) * spec.width * 4;
        for (int x = 0; x < spec.width; ++x) {
            if (spec.grey) {
                row[x] = in[x * 4];
            } else {
                row[x * 3] = in[x * 4];
                row[x * 3 + 1] = in[x * 4 + 1];
                row[x * 3 + 2] = in[x * 4 + 2];
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

bool DecodeJpeg(const Bytes& file, int& width, int& height, Bytes& rgba) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    rgba.assign(std::size_t(width) * height * 4, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW pointer = rgba.data() + std::size_t(info.output_scanline) * width * 4;
        jpeg_read_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

Bytes EncodeGif(const GifSpec& spec) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    if (gif == nullptr) return {};
    int size = 2;
    int bits = 1;
    while (size < static_cast<int>(spec.colours.size())) {
        size *= 2;
        ++bits;
    }
    std::vector<GifColorType> colours(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < spec.colours.size(); ++i)
        colours[i] = {GifByteType(spec.colours[i] >> 16), GifByteType(spec.colours[i] >> 8),
                      GifByteType(spec.colours[i])};
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, bits, 0, spec.localTable ? nullptr : map);
    const int frames = 1 + spec.extraFrames;
    for (int frame = 0; frame < frames; ++frame) {
        if (spec.transparentIndex >= 0 || frames > 1) {
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSAL_UNSPECIFIED;
            control.DelayTime = 10;
            control.TransparentColor = spec.transparentIndex >= 0 ? spec.transparentIndex : NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        }
        const bool first = frame == 0;
        EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, first && spec.interlaced,
                         spec.localTable ? map : nullptr);
        std::vector<GifPixelType> line(static_cast<std::size_t>(spec.width));
        auto putRow = [&](int y) {
            for (int x = 0; x < spec.width; ++x) line[x] = first ? spec.indices[std::size_t(y) * spec.width + x] : 0;
            EGifPutLine(gif, line.data(), spec.width);
        };
        if (first && spec.interlaced) {
            static const int kStart[4] = {0, 4, 2, 1};
            static const int kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < spec.height; y += kStep[pass]) putRow(y);
        } else {
            for (int y = 0; y < spec.height; ++y) putRow(y);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

bool DecodeGifFirstFrame(const Bytes& file, int& width, int& height, Bytes& rgba) {
    PngSource source{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifRead, &error);
    if (gif == nullptr) return false;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &error);
        return false;
    }
    width = gif->SWidth;
    height = gif->SHeight;
    rgba.assign(std::size_t(width) * height * 4, 0);
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    for (int y = 0; y < image.ImageDesc.Height; ++y) {
        for (int x = 0; x < image.ImageDesc.Width; ++x) {
            const int index = image.RasterBits[std::size_t(y) * image.ImageDesc.Width + x];
            if (index == control.TransparentColor || map == nullptr || index >= map->ColorCount) continue;
            std::uint8_t* o =
                rgba.data() + (std::size_t(image.ImageDesc.Top + y) * width + image.ImageDesc.Left + x) * 4;
            o[0] = map->Colors[index].Red;
            o[1] = map->Colors[index].Green;
            o[2] = map->Colors[index].Blue;
            o[3] = 255;
        }
    }
    DGifCloseFile(gif, &error);
    return true;
}

Bytes GradientRgba(int width, int height, bool withAlpha, unsigned seed) {
    Bytes out(std::size_t(width) * height * 4);
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const unsigned noise = (state >> 16) & 15;
            std::uint8_t* p = out.data() + (std::size_t(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>((y * 255) / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>(((x + y) * 3 + noise) & 255);
            p[3] = withAlpha ? static_cast<std::uint8_t>((x * 7 + y * 13) & 255) : 255;
        }
    }
    return out;
}

}  // namespace Veltrane::ImageTestCodecs
