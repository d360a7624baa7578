// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/value.h"

namespace pelmora {

// The checks every entry revision passes before it is stored or accepted from a file or another
// device. Each returns normally or throws a format Failure with the fixed message of the first
// rule that fails. Pure functions; any thread.

// The whole entry check: journal fields, shopping items, content fields, entry details, then the
// required keys ("Invalid note").
void validateItem(const ValueMap& data);

// Trip, packing, journal-row, document and diary-envelope fields.
void validateJournal(const ValueMap& data);

// "shoppingItems": null, or a list of items with unique ids and non-blank texts.
void validateShoppingItems(const Value& items);

// Shop, subject, recipe fields, favourite flag and attachment references.
void validateContent(const ValueMap& data);

// The envelope parameters of a protected diary ("Unsupported diary encryption").
void validateDiaryEnvelope(const ValueMap& envelope);

}  // namespace pelmora
