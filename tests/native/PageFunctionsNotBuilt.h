#pragma once
// The page functions that the command table (frame/CommandTable.cpp) or the page's key table
// (page/src/keys.js) name although the page does not have them yet: the editing commands still to be
// built. tst_commandtable checks that every other named page function exists in the built page, and
// that every name here is still named and still missing. Whoever builds one of these removes it here.
#include <QStringList>

inline const QStringList kPageFunctionsNotBuilt = {
};
