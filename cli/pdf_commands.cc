// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that export entries as PDF documents.
#include <string>
#include <vector>

#include "app/models/attachments.h"
#include "app/models/json.h"
#include "app/models/notebook.h"
#include "app/services/atomic_write.h"
#include "app/services/fs.h"
#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "app/services/pdf_export.h"
#include "cli/command.h"
#include "cli/workspace_session.h"
#include "toolkit/clock.h"
#include "toolkit/failure.h"
#include "toolkit/project.h"
#include "toolkit/task.h"

namespace pelmora::cli {
namespace {

struct PdfArguments {
  std::vector<std::string> positional;
  std::string blobsFile;
  std::string language = "en";
};

PdfArguments parseArguments(const std::vector<std::string>& args, bool allowBlobs) {
  PdfArguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--language" || (allowBlobs && arg == "--blobs");
    if (takesValue) {
      if (i + 1 == args.size()) throw UsageError(arg + " needs a value");
      (arg == "--language" ? parsed.language : parsed.blobsFile) = args[++i];
    } else if (arg.starts_with("--")) {
      throw UsageError("unknown option " + arg);
    } else {
      parsed.positional.push_back(arg);
    }
  }
  if (parsed.positional.size() < 2) throw UsageError("missing arguments");
  if (parsed.positional.size() > 2) throw UsageError("too many arguments");
  return parsed;
}

// The assets of the bundle beside the executable, or of the installed program.
std::filesystem::path bundleAssets() {
  return Project::fromBundle().assetsDir();
}

Bytes exportPdf(const ValueMap& data, const ValueMap& blobs, const std::string& language) {
  const Value* section = data.find("section");
  // English labels until the companion can read the interface translations.
  const PdfLabels labels =
      PdfLabels::forSection(section && section->isString() ? section->asString() : std::string(),
                            [](std::string_view text) { return std::string(text); });
  return blockOn(PdfExport(bundleAssets()).create(data, blobs, labels, language));
}

// Through a temporary file, so that a failed export never leaves a damaged OUT behind.
void writeOutput(const std::string& path, const Bytes& pdf) {
  atomicWrite(*Fs::posix(), std::filesystem::absolute(path),
              std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()));
}

int runPdf(const std::vector<std::string>& args, CommandIo&) {
  const PdfArguments parsed = parseArguments(args, true);
  const ValueMap data = object(parseJson(readInputFile(parsed.positional[0])));
  const ValueMap blobs =
      parsed.blobsFile.empty() ? ValueMap() : object(parseJson(readInputFile(parsed.blobsFile)));
  writeOutput(parsed.positional[1], exportPdf(data, blobs, parsed.language));
  return 0;
}

int runExportPdf(const std::vector<std::string>& args, CommandIo& io) {
  const PdfArguments parsed = parseArguments(args, false);
  const std::string& key = parsed.positional[0];
  WorkspaceSession session;
  if (!session.ready(io)) return 1;
  const Notebook& notebook = session.controller().notebook();
  const RevisionPtr revision = notebook.current(key);
  if (!revision || revision->deleted() || !revision->isItem() || !revision->data().isMap()) {
    throw Failure::format("Unknown entry");
  }
  const ValueMap& data = revision->data().asMap();
  const Value* section = data.find("section");
  if (section && section->isString() && section->asString() == "diary") {
    throw Failure::state("Unlock before export");
  }
  ValueMap blobs;
  for (const Value& ref : attachmentRefs(data)) {
    const Value* hash = ref.get("hash");
    if (!hash || !hash->isString()) continue;
    if (const std::string* blob = notebook.attachmentBlob(hash->asString())) {
      blobs.set(hash->asString(), *blob);
    }
  }
  writeOutput(parsed.positional[1], exportPdf(data, blobs, parsed.language));
  return 0;
}

}  // namespace

void addPdfCommands(CommandTable& table) {
  table.push_back({"pdf", "DATAFILE OUT [--blobs BLOBSFILE] [--language CODE]",
                   "Render an entry's data map as a PDF document.",
                   "DATAFILE holds the entry's data map as JSON (\"-\" reads standard input); "
                   "BLOBSFILE a JSON map from attachment hash to base64 content. CODE is the "
                   "interface language that orders the CJK fonts (default \"en\"). The labels "
                   "are written in English.",
                   runPdf});
  table.push_back({"export-pdf", "KEY OUT [--language CODE]",
                   "Render the current revision of a workspace entry as a PDF document.",
                   "KEY is the entry's revision key (\"item:\" and its id). The protected diary "
                   "is never exported.",
                   runExportPdf});
}

}  // namespace pelmora::cli
