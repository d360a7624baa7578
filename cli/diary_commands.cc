// SPDX-License-Identifier: GPL-3.0-or-later
// Commands on single entries: calendar export and recipe text import.
#include <string>
#include <vector>

#include "app/models/json.h"
#include "app/services/calendar_export.h"
#include "app/services/recipe_text.h"
#include "cli/command.h"
#include "toolkit/clock.h"

namespace pelmora::cli {
namespace {

void expectCount(const std::vector<std::string>& args, std::size_t count, const char* what) {
  if (args.size() < count) throw UsageError(std::string("missing ") + what);
  if (args.size() > count) throw UsageError("too many arguments");
}

int runIcs(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 2, "DATAFILE or IDENTITY");
  const ValueMap data = object(parseJson(readInputFile(args[0])));
  const Bytes file = CalendarExport::create(data, args[1], Clock::system().nowUtc());
  io.out.write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
  return 0;
}

int runIcsName(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 1, "TITLE");
  io.out << CalendarExport::fileName(args[0]) << "\n";
  return 0;
}

int runRecipe(const std::vector<std::string>& args, CommandIo& io) {
  expectCount(args, 1, "FILE");
  const RecipeText recipe =
      RecipeText::parse(blockOn(RecipeText::readFile(args[0], Clock::system())));
  ValueList ingredients;
  for (const auto& line : recipe.ingredients) ingredients.emplace_back(line);
  // Written member by member to keep the documented order, which is not the canonical one.
  io.out << "{\"title\":" << canonical(Value(recipe.title))
         << ",\"servings\":" << canonical(Value(recipe.servings))
         << ",\"ingredients\":" << canonical(Value(std::move(ingredients)))
         << ",\"preparation\":" << canonical(Value(recipe.preparation))
         << ",\"source\":" << canonical(Value(recipe.source)) << "}\n";
  return 0;
}

}  // namespace

void addExportCommands(CommandTable& table) {
  table.push_back({"ics", "DATAFILE IDENTITY",
                   "Print the calendar file (.ics) of a task or homework entry.",
                   "DATAFILE holds the entry's data map as JSON (\"-\" reads standard input); "
                   "IDENTITY is the entry's id. The event is stamped with the current time.",
                   runIcs});
  table.push_back(
      {"ics-name", "TITLE", "Print the proposed calendar file name for a title.", "", runIcsName});
  table.push_back({"recipe", "FILE",
                   "Read a recipe text file and print its title, servings, ingredients, "
                   "preparation and source as JSON.",
                   "FILE must be a UTF-8 \".txt\" file of at most 200000 bytes.", runRecipe});
}

}  // namespace pelmora::cli
