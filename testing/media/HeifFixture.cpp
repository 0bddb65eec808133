/*
 * Paints a two-colour RGB picture in memory, has libheif compress it as HEVC into a context, then
 * writes that context to disk. Each libheif handle moves into a smart pointer once obtained, so
 * the early returns free it.
 */
#include "testing/HeifFixture.h"

#include <cstdint>
#include <memory>

#include <libheif/heif.h>

namespace testsupport {

namespace {

struct HeifFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
    void operator()(heif_image* i) const { heif_image_release(i); }
};

} // namespace

bool WriteHeic(const std::string& path, int width, int height)
{
    std::unique_ptr<heif_context, HeifFree> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!context ||
        heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_encoder, HeifFree> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    heif_image* rawImage = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code !=
        heif_error_Ok)
        return false;
    std::unique_ptr<heif_image, HeifFree> image(rawImage);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8).code != heif_error_Ok)
        return false;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows lie `stride` bytes apart, which can exceed width * 3 when libheif pads them:
            // with a stride of 64, pixel (2, 1) starts at byte 70.
            uint8_t* pixel = plane + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            // An odd width gives its middle column to blue: of 5 columns, 0 and 1 are red.
            const bool left = x < width / 2;
            pixel[0] = left ? 255 : 0;
            pixel[1] = 0;
            pixel[2] = left ? 0 : 255;
        }
    }
    // The && keeps a failed encode from touching the file at `path`.
    return heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code ==
               heif_error_Ok &&
           heif_context_write_to_file(context.get(), path.c_str()).code == heif_error_Ok;
}

} // namespace testsupport
