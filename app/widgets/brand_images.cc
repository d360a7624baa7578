// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/brand_images.h"

#include <gdkmm/pixbufloader.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "toolkit/worker.h"

namespace pelmora {
namespace {

struct Images {
  Glib::RefPtr<Gdk::Pixbuf> light;
  Glib::RefPtr<Gdk::Pixbuf> dark;
};

Images& images() {
  static Images cache;
  return cache;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) return std::nullopt;
  return bytes.str();
}

Glib::RefPtr<Gdk::Pixbuf> decode(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->empty()) return {};
  try {
    auto loader = Gdk::PixbufLoader::create("png");
    loader->write(reinterpret_cast<const guint8*>(bytes->data()), bytes->size());
    loader->close();
    return loader->get_pixbuf();
  } catch (const Glib::Error&) {
    return {};
  }
}

}  // namespace

Task<void> BrandImages::load(std::filesystem::path assetsDir) {
  auto read = [folder = assetsDir / "branding"] {
    return std::pair(readFile(folder / "pelmora-light.png"), readFile(folder / "pelmora-dark.png"));
  };
  std::string workerName = "brand-images";
  auto [light, dark] = co_await runInWorker(std::move(read), std::move(workerName));
  images().light = decode(light);
  images().dark = decode(dark);
}

Glib::RefPtr<Gdk::Pixbuf> BrandImages::image(bool dark) {
  return dark ? images().dark : images().light;
}

void BrandImages::clear() {
  images() = {};
}

}  // namespace pelmora
