// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/attachment_picker.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <utility>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/services/image_decoder.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/failure.h"
#include "toolkit/unique_fd.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

// Large enough that a file takes few reads, small enough that the limit is checked often.
constexpr std::size_t kChunkBytes = 1 << 20;
// Photos are test-decoded at the width they are shown at most.
constexpr int kTestDecodeWidth = 1200;

struct ReadLimits {
  std::size_t fileLimit;
  std::size_t room;  // what the selection may still take
  const char* tooLarge;
  const char* incomplete;
};

// The file's bytes, under `limits` (see readAttachmentFile).
Bytes readLimited(const std::filesystem::path& file, const ReadLimits& limits) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; such files are refused below.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) throw Failure::fileSystem("Cannot read file", file.string(), errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    throw Failure::fileSystem("Cannot read file", file.string(), errno);
  }
  if (!S_ISREG(info.st_mode)) throw Failure::fileSystem("Cannot read file", file.string(), EISDIR);
  const auto length = static_cast<std::size_t>(info.st_size);
  if (length > limits.fileLimit || length > limits.room) throw Failure::format(limits.tooLarge);

  Bytes data;
  data.reserve(length);
  Bytes chunk(kChunkBytes);
  while (true) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Failure::fileSystem("Cannot read file", file.string(), errno);
    }
    if (got == 0) break;
    const auto size = static_cast<std::size_t>(got);
    if (data.size() + size > limits.fileLimit || data.size() + size > limits.room) {
      throw Failure::format(limits.tooLarge);
    }
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
  }
  if (data.size() != length) throw Failure::format(limits.incomplete);
  return data;
}

std::string displayName(const std::filesystem::path& file) {
  char* name = g_filename_display_basename(file.c_str());
  std::string text = name;
  g_free(name);
  return text;
}

JournalImage describe(const std::filesystem::path& file, const Bytes& data) {
  JournalImage image;
  image.hash = attachmentHash(data);
  image.name = displayName(file);
  image.size = static_cast<std::int64_t>(data.size());
  image.mime = attachmentMime(image.name);
  image.base64 = base64Encode(data);
  return image;
}

Task<std::vector<std::filesystem::path>> chooseFiles(FileDialogs& dialogs, std::string title,
                                                     std::vector<FileTypeFilter> filters,
                                                     bool multiple) {
  std::optional<std::vector<std::filesystem::path>> picked =
      co_await dialogs.openFiles(std::move(title), std::move(filters), multiple);
  std::vector<std::filesystem::path> paths;
  if (picked) paths = std::move(*picked);
  co_return paths;
}

}  // namespace

FileChooser attachmentChooser(FileDialogs& dialogs, const WindowLanguage& language) {
  std::string title = language.tr("Attach image or file");
  return [&dialogs, title = std::move(title)] { return chooseFiles(dialogs, title, {}, false); };
}

FileChooser journalImageChooser(FileDialogs& dialogs, const WindowLanguage& language) {
  std::string title = language.tr("Add photos");
  std::vector<FileTypeFilter> filters{
      {language.tr("Images"), {"png", "jpg", "jpeg", "gif", "webp"}}};
  return [&dialogs, title = std::move(title), filters = std::move(filters)] {
    return chooseFiles(dialogs, title, filters, true);
  };
}

FileSaver fileSaver(FileDialogs& dialogs, std::string title, std::vector<FileTypeFilter> filters) {
  return [&dialogs, title = std::move(title), filters = std::move(filters)](
             std::string proposedName, Bytes bytes) {
    return dialogs.saveBytes(title, std::move(proposedName), std::move(bytes), filters);
  };
}

bool isJournalImageName(const std::string& fileName) {
  const std::string mime = attachmentMime(fileName);
  return mime == "image/png" || mime == "image/jpeg" || mime == "image/gif" || mime == "image/webp";
}

JournalImage readAttachmentFile(const std::filesystem::path& file) {
  const ReadLimits limits{kMaxAttachmentBytes, kMaxAttachmentBytes, "Attachment exceeds 8 MiB",
                          "Incomplete attachment"};
  const Bytes data = readLimited(file, limits);
  return describe(file, data);
}

std::vector<JournalImage> readJournalImageFiles(const std::vector<std::filesystem::path>& files) {
  std::vector<JournalImage> images;
  std::size_t total = 0;
  for (const std::filesystem::path& file : files) {
    const ReadLimits limits{kMaxAttachmentBytes, kMaxImageSelectionBytes - total,
                            "Image selection exceeds attachment limits", "Incomplete image"};
    const Bytes data = readLimited(file, limits);
    if (!isJournalImageName(displayName(file))) throw Failure::format("Unsupported image");
    const std::optional<ImageFormat> format = ImageDecoder::detectFormat(data);
    if (!format) throw Failure::format("Invalid image");
    ImageDecoder::testDecode(data, *format, kTestDecodeWidth);
    images.push_back(describe(file, data));
    total += data.size();
  }
  return images;
}

Task<bool> pickAttachment(Gtk::Widget& context, LifetimeGuard::Token alive, FileChooser choose,
                          AddAttachment add) {
  bool failed = false;
  std::vector<std::filesystem::path> picked;
  try {
    picked = co_await choose();
  } catch (const std::exception&) {
    failed = true;
  }
  if (!alive) co_return false;
  std::optional<JournalImage> image;
  if (!failed && !picked.empty()) {
    // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
    auto read = [file = picked.front()] { return readAttachmentFile(file); };
    std::string worker = "pelmora-attach";
    try {
      image = co_await runInWorker(std::move(read), std::move(worker));
    } catch (const std::exception&) {
      failed = true;
    }
    if (!alive) co_return false;  // the editor closed meanwhile: stop silently
  }
  if (failed) {
    showMessage(context,
                languageOf(context).tr("Could not add attachment. Maximum 8 MB per file."));
    co_return false;
  }
  if (!image) co_return false;  // nothing picked
  ValueMap reference = image->reference();
  add(std::move(reference), std::move(image->base64));
  co_return true;
}

Task<std::vector<JournalImage>> pickJournalImages(FileChooser choose) {
  std::vector<std::filesystem::path> picked = co_await choose();
  std::vector<JournalImage> images;
  if (picked.empty()) co_return images;
  images = co_await readJournalImages(std::move(picked));
  co_return images;
}

Task<std::vector<JournalImage>> readJournalImages(std::vector<std::filesystem::path> files) {
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  auto read = [files = std::move(files)] { return readJournalImageFiles(files); };
  std::string worker = "pelmora-photos";
  std::vector<JournalImage> images = co_await runInWorker(std::move(read), std::move(worker));
  co_return images;
}

}  // namespace pelmora
