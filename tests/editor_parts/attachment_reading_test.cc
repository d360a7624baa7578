// SPDX-License-Identifier: GPL-3.0-or-later
// Reading picked files as attachments and photos: real files in a temporary folder, at and just
// past the limits, and files that change or vanish while they are read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/screens/editor/attachment_picker.h"
#include "tests/services/temp_folder.h"
#include "tests/services/test_pictures.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

using testing::TempFolder;

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

void write(const std::filesystem::path& file, const Bytes& bytes) {
  testing::spit(file, std::string(bytes.begin(), bytes.end()));
}

// The message of the failure `read` throws, or "" when it throws none.
template <class F>
std::string failureOf(F read) {
  try {
    read();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "";
}

TEST(AttachmentReadingTest, ExactlyEightMebibytesIsAcceptedOneByteMoreIsRefused) {
  TempFolder folder;
  const std::string content = pattern(kMaxAttachmentBytes);
  testing::spit(folder / "limit.bin", content);
  const JournalImage image = readAttachmentFile(folder / "limit.bin");
  EXPECT_EQ(image.size, static_cast<std::int64_t>(kMaxAttachmentBytes));
  EXPECT_EQ(image.name, "limit.bin");
  EXPECT_EQ(image.mime, attachmentMime("limit.bin"));
  const Bytes bytes(content.begin(), content.end());
  EXPECT_EQ(image.hash, attachmentHash(bytes));
  EXPECT_EQ(image.base64.size(), kMaxAttachmentBase64);
  EXPECT_EQ(checkedAttachment(image.hash, image.base64), bytes);

  testing::spit(folder / "over.bin", pattern(kMaxAttachmentBytes + 1));
  EXPECT_EQ(failureOf([&] { readAttachmentFile(folder / "over.bin"); }),
            "Attachment exceeds 8 MiB");
}

TEST(AttachmentReadingTest, ReferenceCarriesNameSizeAndMime) {
  TempFolder folder;
  testing::spit(folder / "Notes.PDF", "%PDF-1.4");
  const JournalImage image = readAttachmentFile(folder / "Notes.PDF");
  EXPECT_EQ(image.reference(), (ValueMap{{"hash", image.hash},
                                         {"name", "Notes.PDF"},
                                         {"size", Value(std::int64_t{8})},
                                         {"mime", "application/pdf"}}));
  EXPECT_EQ(image.base64, "JVBERi0xLjQ=");
}

TEST(AttachmentReadingTest, MissingUnreadableAndOddFilesFailWithoutResult) {
  TempFolder folder;
  EXPECT_EQ(failureOf([&] { readAttachmentFile(folder / "gone.txt"); }), "Cannot read file");
  EXPECT_EQ(failureOf([&] { readAttachmentFile(folder.path()); }), "Cannot read file");
  testing::spit(folder / "locked.txt", "secret");
  ::chmod((folder / "locked.txt").c_str(), 0);
  // A FIFO has no length and would make the reader wait for a writer: refused at once.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(failureOf([&] { readAttachmentFile(folder / "pipe"); }), "Cannot read file");
  EXPECT_EQ(failureOf([&] { readJournalImageFiles({folder / "pipe.png"}); }), "Cannot read file");
  if (::geteuid() != 0) {
    EXPECT_EQ(failureOf([&] { readAttachmentFile(folder / "locked.txt"); }), "Cannot read file");
  }
}

TEST(AttachmentReadingTest, AFileThatGrowsWhileReadIsRefused) {
  // Another program keeps appending to the file while it is read: whatever was read no longer
  // matches the length taken first, or runs past the limit.
  TempFolder folder;
  const std::filesystem::path file = folder / "growing.log";
  testing::spit(file, pattern(kMaxAttachmentBytes - 4096));
  std::string outcome;
  for (int attempt = 0; attempt < 5 && outcome.empty(); ++attempt) {
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    std::thread writer([&] {
      const std::string more(512, 'x');
      std::ofstream out(file, std::ios::binary | std::ios::app);
      while (!stop) {
        out << more << std::flush;
        started = true;
      }
    });
    while (!started) std::this_thread::yield();
    outcome = failureOf([&] { readAttachmentFile(file); });
    stop = true;
    writer.join();
  }
  EXPECT_TRUE(outcome == "Incomplete attachment" || outcome == "Attachment exceeds 8 MiB")
      << outcome;
  // The same file, no longer written to, is over the limit by now.
  EXPECT_EQ(failureOf([&] { readAttachmentFile(file); }), "Attachment exceeds 8 MiB");
}

TEST(AttachmentReadingTest, ProcFilesThatReportNoLengthAreIncomplete) {
  // /proc files report a length of 0 and then deliver bytes: what was read differs from the
  // length taken first.
  EXPECT_EQ(failureOf([] { readAttachmentFile("/proc/self/status"); }), "Incomplete attachment");
}

class JournalImagesTest : public ::testing::Test {
 protected:
  // A PNG that decodes, padded to exactly `size` bytes.
  std::filesystem::path photo(const std::string& name, std::size_t size) {
    const Bytes png = testing::paddedPng(testing::encodedPicture("png", 32, 24), size);
    write(folder / name, png);
    return folder / name;
  }
  TempFolder folder;
};

TEST_F(JournalImagesTest, FourPhotosOfEightMebibytesAreAcceptedAFifthFailsTheSelection) {
  std::vector<std::filesystem::path> four;
  for (int i = 0; i < 4; ++i)
    four.push_back(photo("p" + std::to_string(i) + ".png", kMaxAttachmentBytes));
  const std::vector<JournalImage> images = readJournalImageFiles(four);
  ASSERT_EQ(images.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(images[i].name, four[i].filename().string()) << "in the order given";
    EXPECT_EQ(images[i].size, static_cast<std::int64_t>(kMaxAttachmentBytes));
    EXPECT_EQ(images[i].mime, "image/png");
  }
  std::vector<std::filesystem::path> five = four;
  five.push_back(photo("small.png", 4096));
  EXPECT_EQ(failureOf([&] { readJournalImageFiles(five); }),
            "Image selection exceeds attachment limits");
  EXPECT_EQ(failureOf([&] { readJournalImageFiles({photo("big.png", kMaxAttachmentBytes + 1)}); }),
            "Image selection exceeds attachment limits");
}

TEST_F(JournalImagesTest, TypesAreJudgedByNameAndEveryPhotoMustDecode) {
  const Bytes png = testing::encodedPicture("png", 8, 8);
  write(folder / "UPPER.PNG", png);
  write(folder / "photo.jpeg", testing::encodedPicture("jpeg", 8, 8));
  write(folder / "still.gif", testing::tinyGif());
  write(folder / "photo.webp", testing::encodedPicture("webp", 8, 8));
  write(folder / "picture.bmp", png);
  const std::string broken = "\x89PNG\r\n\x1a\nnot really";
  testing::spit(folder / "broken.png", broken);

  const auto images = readJournalImageFiles(
      {folder / "UPPER.PNG", folder / "photo.jpeg", folder / "still.gif", folder / "photo.webp"});
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(images[0].mime, "image/png");
  EXPECT_EQ(images[1].mime, "image/jpeg");
  EXPECT_EQ(images[2].mime, "image/gif");
  EXPECT_EQ(images[3].mime, "image/webp");
  EXPECT_EQ(failureOf([&] {
              readJournalImageFiles({folder / "UPPER.PNG", folder / "picture.bmp"});
            }),
            "Unsupported image");
  EXPECT_EQ(failureOf([&] { readJournalImageFiles({folder / "broken.png"}); }), "Invalid image");
  EXPECT_TRUE(readJournalImageFiles({}).empty());
}

TEST_F(JournalImagesTest, APhotoShorterThanItsLengthIsIncomplete) {
  EXPECT_EQ(failureOf([] { readJournalImageFiles({"/proc/self/status"}); }), "Incomplete image");
}

}  // namespace
}  // namespace pelmora
