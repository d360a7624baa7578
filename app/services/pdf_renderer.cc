// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/pdf_renderer.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/services/clipboard_image.h"
#include "app/services/image_decoder.h"
#include "toolkit/failure.h"
#include "toolkit/glib_handles.h"

namespace pelmora {
namespace {

constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 36;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kBodySize = 11;
constexpr double kHeadingSize = 20;
constexpr double kFooterSize = 9;
constexpr double kParagraphGap = 4;
constexpr double kEmptyLine = 6;
constexpr double kPictureGap = 12;
constexpr double kPictureMaxWidth = 480;
constexpr double kPictureMaxHeight = 280;
// Between the last body line and the footer.
constexpr double kFooterGap = 6;
// Pictures are embedded at up to three pixels per point (216 dpi), enough for print, so that a
// large photo does not cost its full size in memory and in the file.
constexpr double kPixelsPerPoint = 3;

struct LayoutIterFree {
  void operator()(PangoLayoutIter* iter) const { pango_layout_iter_free(iter); }
};

struct PlacedLine {
  PangoLayoutLine* line;  // owned by a layout the renderer keeps
  double x;
  double baseline;
};

struct PlacedPicture {
  const Bytes* bytes;
  ImageFormat format;
  double x, y, width, height;
};

struct Page {
  std::vector<PlacedLine> lines;
  std::vector<PlacedPicture> pictures;
};

cairo_status_t appendToBytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

Failure renderingFailed() {
  return Failure::format("PDF rendering failed");
}

// Cairo wants premultiplied native-endian ARGB; gdk-pixbuf gives straight RGB(A) bytes.
CairoSurfacePtr pixbufSurface(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
  CairoSurfacePtr surface(
      cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw renderingFailed();
  cairo_surface_flush(surface.get());
  unsigned char* target = cairo_image_surface_get_data(surface.get());
  const int targetStride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    const guint8* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
    auto* out =
        reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * targetStride);
    for (int x = 0; x < width; ++x, in += channels) {
      std::uint32_t r = in[0], g = in[1], b = in[2], a = 255;
      if (alpha) {
        a = in[3];
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// Photos go into the document as JPEG streams rather than as deflated pixels: a fraction of the
// size and of the time. The picture is encoded again from its decoded, scaled pixels, so the
// stream always matches the surface that cairo falls back to.
void attachJpeg(cairo_surface_t* surface, GdkPixbuf* pixbuf) {
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  const bool saved =
      gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "jpeg", &error, "quality", "92", nullptr);
  ErrorPtr ownedError(error);
  CharPtr owned(buffer);
  if (!saved || !buffer) return;  // the pixels alone still make the picture
  const auto* data = reinterpret_cast<const unsigned char*>(owned.get());
  if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, data, length, g_free,
                                  owned.get()) == CAIRO_STATUS_SUCCESS) {
    owned.release();  // cairo frees it with the surface
  }
}

class PageLayout {
 public:
  PageLayout(PangoContext* context, const std::string& families) : _context(context) {
    _body = _font(families, kBodySize, PANGO_WEIGHT_NORMAL);
    _heading = _font(families, kHeadingSize, PANGO_WEIGHT_BOLD);
    _footer = _font(families, kFooterSize, PANGO_WEIGHT_NORMAL);
    _pages.emplace_back();
    const auto probe = _layout("0", _footer.get(), 0);
    PangoRectangle logical;
    pango_layout_get_extents(probe.get(), nullptr, &logical);
    _bottom = kPageHeight - kMargin - logical.height / double(PANGO_SCALE) - kFooterGap;
  }

  void add(const PdfBlock& block) {
    switch (block.kind) {
      case PdfBlock::Kind::Heading:
        _paragraph(block.text, _heading.get());
        break;
      case PdfBlock::Kind::Paragraph:
        _paragraph(block.text, _body.get());
        break;
      case PdfBlock::Kind::Space:
        _cursor += kEmptyLine;
        break;
      case PdfBlock::Kind::Picture:
        _picture(block.picture);
        break;
    }
  }

  void draw(cairo_t* cr) const {
    const std::size_t count = _pages.size();
    for (std::size_t n = 0; n < count; ++n) {
      const Page& page = _pages[n];
      cairo_set_source_rgb(cr, 0, 0, 0);
      for (const PlacedLine& placed : page.lines) {
        cairo_move_to(cr, placed.x, placed.baseline);
        pango_cairo_show_layout_line(cr, placed.line);
      }
      for (const PlacedPicture& picture : page.pictures) _drawPicture(cr, picture);
      _drawFooter(cr, n + 1, count);
      cairo_show_page(cr);
      if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) throw renderingFailed();
    }
  }

 private:
  static FontDescriptionPtr _font(const std::string& families, double size, PangoWeight weight) {
    FontDescriptionPtr description(pango_font_description_new());
    pango_font_description_set_family(description.get(), families.c_str());
    pango_font_description_set_weight(description.get(), weight);
    pango_font_description_set_absolute_size(description.get(), size * PANGO_SCALE);
    return description;
  }

  ObjectPtr<PangoLayout> _layout(std::string_view text, const PangoFontDescription* font,
                                 double width) const {
    ObjectPtr<PangoLayout> layout(pango_layout_new(_context));
    pango_layout_set_font_description(layout.get(), font);
    if (width > 0) {
      pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
      pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
      // A word broken because it is longer than the line gets no hyphen, so that text copied
      // out of the document is the entry's text.
      PangoAttrList* attributes = pango_attr_list_new();
      pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
      pango_layout_set_attributes(layout.get(), attributes);
      pango_attr_list_unref(attributes);
    }
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
  }

  bool _pageHasContent() const { return _cursor > kMargin; }

  void _newPage() {
    _pages.emplace_back();
    _cursor = kMargin;
  }

  void _paragraph(const std::string& text, const PangoFontDescription* font) {
    auto layout = _layout(text, font, kContentWidth);
    std::unique_ptr<PangoLayoutIter, LayoutIterFree> iter(pango_layout_get_iter(layout.get()));
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
      const double height = logical.height / double(PANGO_SCALE);
      const double ascent =
          (pango_layout_iter_get_baseline(iter.get()) - logical.y) / double(PANGO_SCALE);
      if (_cursor + height > _bottom && _pageHasContent()) _newPage();
      _pages.back().lines.push_back({pango_layout_iter_get_line_readonly(iter.get()),
                                     kMargin + logical.x / double(PANGO_SCALE), _cursor + ascent});
      _cursor += height;
    } while (pango_layout_iter_next_line(iter.get()));
    _cursor += kParagraphGap;
    _layouts.push_back(std::move(layout));
  }

  void _picture(const Bytes& bytes) {
    const auto format = ImageDecoder::detectFormat(bytes);
    if (!format) throw Failure::format("Invalid image");
    const ImageSize size = ImageDecoder::headerSize(bytes, *format);
    // A few kilobytes can declare billions of pixels, and PNG, GIF and WebP are decoded at full
    // size before they are scaled; such a picture counts as absent rather than being allocated.
    // Only the pixel count is limited: a long panorama within it is cheap to draw.
    if (static_cast<std::int64_t>(size.width) * size.height > kMaxClipboardImagePixels) {
      throw Failure::format("Missing image");
    }
    const double scale =
        std::min({1.0, kPictureMaxWidth / size.width, kPictureMaxHeight / size.height});
    const double width = size.width * scale;
    const double height = size.height * scale;
    if (_cursor + kPictureGap + height > _bottom && _pageHasContent()) _newPage();
    _cursor += kPictureGap;
    _pages.back().pictures.push_back(
        {&bytes, *format, (kPageWidth - width) / 2, _cursor, width, height});
    _cursor += height + kPictureGap;
  }

  static void _drawPicture(cairo_t* cr, const PlacedPicture& picture) {
    const auto pixbuf =
        ImageDecoder::decode(*picture.bytes, picture.format,
                             static_cast<int>(std::ceil(picture.width * kPixelsPerPoint)),
                             static_cast<int>(std::ceil(picture.height * kPixelsPerPoint)));
    const CairoSurfacePtr surface = pixbufSurface(pixbuf.get());
    if (picture.format == ImageFormat::Jpeg) attachJpeg(surface.get(), pixbuf.get());
    cairo_save(cr);
    cairo_translate(cr, picture.x, picture.y);
    cairo_scale(cr, picture.width / cairo_image_surface_get_width(surface.get()),
                picture.height / cairo_image_surface_get_height(surface.get()));
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  void _drawFooter(cairo_t* cr, std::size_t page, std::size_t count) const {
    const std::string text = "pelmora · " + std::to_string(page) + " / " + std::to_string(count);
    const auto layout = _layout(text, _footer.get(), 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const double width = logical.width / double(PANGO_SCALE);
    cairo_move_to(cr, kPageWidth - kMargin - width, _bottom + kFooterGap);
    pango_cairo_show_layout(cr, layout.get());
  }

  PangoContext* _context;
  FontDescriptionPtr _body, _heading, _footer;
  std::vector<ObjectPtr<PangoLayout>> _layouts;
  std::vector<Page> _pages;
  double _cursor = kMargin;
  double _bottom = 0;
};

}  // namespace

Bytes PdfRenderer::render(const std::vector<PdfBlock>& blocks, const std::string& title) const {
  Bytes pdf;
  CairoSurfacePtr surface(
      cairo_pdf_surface_create_for_stream(appendToBytes, &pdf, kPageWidth, kPageHeight));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "pelmora");
  CairoPtr cr(cairo_create(surface.get()));

  ObjectPtr<PangoContext> context(pango_font_map_create_context(_fonts.fontMap()));
  pango_cairo_update_context(cr.get(), context.get());
  pango_cairo_context_set_resolution(context.get(), 72);
  // Exact glyph positions: nothing is rounded to a pixel grid in a PDF.
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  pango_context_set_language(context.get(), pango_language_from_string(_language.c_str()));

  PageLayout layout(context.get(), PdfFontSet::families(_language));
  for (const PdfBlock& block : blocks) layout.add(block);
  layout.draw(cr.get());

  cr.reset();
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw renderingFailed();
  surface.reset();
  return pdf;
}

}  // namespace pelmora
