// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/notebook_job.h"

#include <gtest/gtest.h>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "tests/models/model_fixtures.h"

namespace pelmora::testing {
namespace {

struct Outcome {
  std::string thread;
  std::size_t revisions = 0;
  const Notebook* notebook = nullptr;
};

Outcome describe(const Notebook& notebook) {
  return {currentWorkerName(), notebook.revisionCount(), &notebook};
}

Notebook withRevisions(std::size_t count) {
  Notebook notebook;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string id = "e" + std::to_string(i);
    notebook.put("item:" + id, validEntry(id));
  }
  return notebook;
}

TEST(NotebookJobTest, SmallWorkRunsInlineLargeWorkOnTheNotebookWorker) {
  const Notebook small = withRevisions(3);
  const Notebook large = withRevisions(200);
  Notebook blobs = withRevisions(1);
  blobs.setAttachmentBlob("h", std::string(131072, 'A'));
  Notebook justBelow = withRevisions(1);
  justBelow.setAttachmentBlob("h", std::string(131071, 'A'));
  struct Case {
    const char* name;
    const Notebook& notebook;
    std::size_t bytes;
    bool onWorker;
  };
  const Case cases[] = {
      {"small", small, 0, false},         {"small, bytes just below", small, 131071, false},
      {"size hint", small, 131072, true}, {"200 revisions", large, 0, true},
      {"blob text", blobs, 0, true},      {"blob text just below", justBelow, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = blockOn(notebookJob(describe, c.notebook, c.notebook, c.bytes));
    EXPECT_EQ(outcome.thread, c.onWorker ? "pelmora-notebook" : "");
    EXPECT_EQ(outcome.revisions, c.notebook.revisionCount());
    EXPECT_NE(outcome.notebook, &c.notebook) << "the job must get its own copy";
  }
}

TEST(NotebookJobTest, ResultsAndFailuresComeBack) {
  const Notebook large = withRevisions(200);
  const auto merged = blockOn(
      notebookJob([](std::pair<Notebook, Notebook> both) { return both.first.merge(both.second); },
                  std::make_pair(large, withRevisions(1)), large));
  EXPECT_EQ(merged.revisionCount(), 201u);
  // The task keeps its own copies: the caller's notebook may be gone before it runs.
  for (std::size_t count : {3u, 200u}) {
    Task<std::size_t> task = [count] {
      const Notebook temporary = withRevisions(count);
      return notebookJob([](Notebook n) { return n.revisionCount(); }, temporary, temporary);
    }();
    EXPECT_EQ(blockOn(std::move(task)), count);
  }
  const auto decode = [](std::string text) { return Notebook::decode(text); };
  for (const Notebook& sizeHint : {large, Notebook()}) {
    EXPECT_EQ(formatFailure([&] { blockOn(notebookJob(decode, std::string("[]"), sizeHint)); }),
              "Expected a JSON object");
  }
}

}  // namespace
}  // namespace pelmora::testing
