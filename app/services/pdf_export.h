// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include "app/services/pdf_labels.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// Exports an entry as a PDF document with the application's own fonts from `assetsDir` (the
// bundle's asset folder, holding "fonts/" and "pdf_fonts/").
//
// create() yields the PDF bytes of the entry data map `data` (hash → base64 in `blobs`), written
// with `labels` and with the CJK fallback order of the interface language `language`. It fails
// with Failure::state("Unlock before export") for a protected diary envelope, "Missing image"
// and the attachment check failures for pictures, "Invalid image" for a picture that does not
// decode, and Failure::fileSystem("Missing font", path) when a font is absent. The fonts are
// read and the document is laid out and drawn on a worker thread that receives copies of
// everything; the caller's task resumes on the main loop. Main thread only.
class PdfExport {
 public:
  explicit PdfExport(std::filesystem::path assetsDir) : _assetsDir(std::move(assetsDir)) {}

  Task<Bytes> create(ValueMap data, ValueMap blobs, PdfLabels labels, std::string language) const;

 private:
  // The worker's whole job.
  static Bytes _render(const std::filesystem::path& assetsDir, const ValueMap& data,
                       const ValueMap& blobs, const PdfLabels& labels, const std::string& language);

  std::filesystem::path _assetsDir;
};

}  // namespace pelmora
