// The file dialogs of the forms, as objects that keep their state between
// uses (folder, chosen files, filter index) the way the forms rely on.
// Execute shows Qt's dialog; a program or test may install a hook that
// answers in its place, so that the commands around a dialog run unchanged
// without a person at the screen.
#pragma once

#include "qelQtHooks.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace velmora {

class QEL_EXPORT TFileDialog {
public:
    enum TKind { dkOpen, dkSave };
    explicit TFileDialog(TKind kind) : Kind(kind) {}

    // Shows the dialog; on OK, FileName, Files, FilterIndex and the folder
    // of the choice are set. False when cancelled.
    bool Execute(QWidget* owner);

    using THook = std::function<bool(TFileDialog& dialog)>;
    // The hook answers every Execute while it is installed; returns the one
    // it replaces.
    static THook SetExecuteHook(THook hook);

    TKind Kind;
    std::string Title;
    // "Text|pattern;pattern|Text|pattern", as the readers give it.
    std::string Filter;
    int FilterIndex = 1; // 1-based
    std::string InitialDir;
    std::string DefaultExt; // without the point
    std::string FileName;
    std::vector<std::string> Files;
    bool MultiSelect = false;
    bool OverwritePrompt = false;
};

// The filter text as Qt's dialogs take it: "Text (patterns)" per pair.
QEL_EXPORT std::vector<std::string> QtFilters(const std::string& filter);

// A folder-browse dialog; false when cancelled. Answered by the same kind
// of hook as the file dialogs.
QEL_EXPORT bool SelectDirectory(QWidget* owner, const std::string& caption, std::string& folder);
using TSelectDirectoryHook = std::function<bool(const std::string& caption, std::string& folder)>;
QEL_EXPORT TSelectDirectoryHook SetSelectDirectoryHook(TSelectDirectoryHook hook);

} // namespace velmora
