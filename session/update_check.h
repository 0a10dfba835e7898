#pragma once

namespace jc {

struct Runtime;

// Compares the version with the maker's announcement page, fills the announcement and the
// update notes, and on a different version sets the update-pending flag and closes the login
// window. Runs once, from the login window's start.
void checkForUpdate();

// Declares the update window and the maker's links; hooks the check into the start order.
void installUpdateCheck(Runtime& rt);

}  // namespace jc
