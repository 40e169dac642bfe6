#pragma once

#include <QString>

class RegistryStore;

// The area and line indexes the last run saved below the machine key ("AREACombobox2",
// "IPCombobox2"), as the texts LineCatalogue::loadareas restores from. Reading creates nothing;
// a missing store, key or value, or a value of another type, gives empty texts (the first entry).
// The main window's shutdown writes them.
struct SavedLineChoice {
    QString area;
    QString line;

    static SavedLineChoice read(RegistryStore *store);
    // Saves both indexes (creating the machine key); a failure is logged and otherwise ignored.
    void write(RegistryStore *store) const;
};
