// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/pdf_export.h"

#include "app/services/pdf_content.h"
#include "app/services/pdf_font_set.h"
#include "app/services/pdf_renderer.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

void refuseSealedDiary(const ValueMap& data) {
  const Value* envelope = data.find("protectedDiary");
  if (envelope && !envelope->isNull()) throw Failure::state("Unlock before export");
}

}  // namespace

Task<Bytes> PdfExport::create(ValueMap data, ValueMap blobs, PdfLabels labels,
                              std::string language) const {
  refuseSealedDiary(data);
  auto job = [assetsDir = _assetsDir, data = std::move(data), blobs = std::move(blobs),
              labels = std::move(labels), language = std::move(language)] {
    return _render(assetsDir, data, blobs, labels, language);
  };
  std::string workerName = "pelmora-pdf";
  co_return co_await runInWorker(std::move(job), std::move(workerName));
}

Bytes PdfExport::_render(const std::filesystem::path& assetsDir, const ValueMap& data,
                         const ValueMap& blobs, const PdfLabels& labels,
                         const std::string& language) {
  refuseSealedDiary(data);
  const std::vector<PdfBlock> blocks = pdfContent(data, blobs, labels);
  const PdfFontSet fonts(assetsDir);
  const Value* title = data.find("title");
  return PdfRenderer(fonts, language)
      .render(blocks, title && title->isString() ? title->asString() : std::string());
}

}  // namespace pelmora
