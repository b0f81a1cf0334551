/*
 * Runs Qt's file and folder dialogs and copies the choice back into the dialog object. The
 * readers' "Text|patterns" filter is converted into Qt's name filters on the way. When a hook set
 * through SetExecuteHook or SetSelectDirectoryHook is installed, it answers in Qt's place. Each
 * hook lives in a function-local static until it is replaced.
 */
#include "qelDialogs.h"

#include "qelTools.h"

#include <QFileDialog>
#include <QStringList>

#include <utility>

namespace velmora {

namespace {

TFileDialog::THook& ExecuteHook() {
    static TFileDialog::THook hook;
    return hook;
}

TSelectDirectoryHook& DirectoryHook() {
    static TSelectDirectoryHook hook;
    return hook;
}

// A description that names its patterns in brackets at its end loses them:
// the real patterns follow, and Qt takes the last brackets as the patterns.
std::string Description(std::string text) {
    // Example: "Text files (*.txt) " becomes "Text files".
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty() && text.back() == ')') {
        const auto open = text.rfind('(');
        // open > 0 keeps a text that is nothing but brackets.
        if (open != std::string::npos && open > 0)
            text.erase(open);
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

std::vector<std::string> QtFilters(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // An empty filter gives no parts. A trailing '|' gives an empty last part.
    while (start <= filter.size() && !filter.empty()) {
        const auto bar = filter.find('|', start);
        parts.push_back(
            filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::vector<std::string> filters;
    // Parts are taken in pairs, and an unpaired last part is dropped. Example: "Text|*.txt;*.*"
    // gives "Text (*.txt *)".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = " " + parts[i + 1] + " ";
        ReplaceAll(";", " ", patterns);
        // "*.*" means every file in the filters the readers give; Qt would
        // hide the files without an extension.
        ReplaceAll(" *.* ", " * ", patterns);
        // The spaces added at both ends let " *.* " match the first and last patterns; they are
        // cut off again here.
        patterns = patterns.substr(1, patterns.size() - 2);
        filters.push_back(Description(parts[i]) + " (" + patterns + ")");
    }
    return filters;
}

TFileDialog::THook TFileDialog::SetExecuteHook(THook hook) {
    // Installing an empty hook brings back Qt's dialog. The previous hook is returned so it can be
    // put back.
    return std::exchange(ExecuteHook(), std::move(hook));
}

bool TFileDialog::Execute(QWidget* owner) {
    if (ExecuteHook())
        return ExecuteHook()(*this);
    QFileDialog dialog(owner, QString::fromStdString(Title), QString::fromStdString(InitialDir));
    QStringList filters;
    for (const std::string& f : QtFilters(Filter))
        filters << QString::fromStdString(f);
    dialog.setNameFilters(filters);
    // An index outside 1..count is ignored and Qt's default filter stays selected.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FilterIndex - 1));
    dialog.setAcceptMode(Kind == dkSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Kind == dkSave ? QFileDialog::AnyFile
                       : MultiSelect  ? QFileDialog::ExistingFiles
                                      : QFileDialog::ExistingFile);
    if (!DefaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(DefaultExt));
    // Qt asks before overwriting unless told not to, so the option is the inverse of
    // OverwritePrompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    if (!FileName.empty())
        dialog.selectFile(QString::fromStdString(FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Files.clear();
    for (const QString& file : dialog.selectedFiles())
        Files.push_back(file.toStdString());
    FileName = Files.front();
    // If the chosen filter is not found, indexOf gives -1, so FilterIndex becomes 0.
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

TSelectDirectoryHook SetSelectDirectoryHook(TSelectDirectoryHook hook) {
    return std::exchange(DirectoryHook(), std::move(hook));
}

bool SelectDirectory(QWidget* owner, const std::string& caption, std::string& folder) {
    if (DirectoryHook())
        return DirectoryHook()(caption, folder);
    const QString chosen = QFileDialog::getExistingDirectory(owner, QString::fromStdString(caption),
                                                             QString::fromStdString(folder));
    // On cancel, folder keeps its old text.
    if (chosen.isEmpty())
        return false;
    folder = chosen.toStdString();
    return true;
}

} // namespace velmora
