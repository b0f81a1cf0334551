// The small list dialog of the framer, in which the user picks a function
// type, and the Qt side of TFrames::EditButton.
#pragma once

#include "qelForms.h"
#include "uFunction.h"

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace velmora {

// A fixed dialog of 197 x 239 client pixels: the list and the buttons "Ok"
// (default, ends with mrOk) and "Cancel"; a double-click on an item ends
// it with mrOk as well.
class TSelectForm : public TPlaceForm {
public:
    explicit TSelectForm(QWidget* parent = nullptr);
    ~TSelectForm() override;

    void ListDblClick();

    QListWidget* List;
    QPushButton* Button1;
    QPushButton* Button2;
};

// Shows items in a TSelectForm centred over parent (a window handle, see
// WidgetOfHandle; none: the screen), captioned caption unless it is empty,
// itemIndex preselected. On OK itemIndex := the list's current item (-1 when
// none) and the result is true. The dialog is freed before it returns.
// This is what TFrames::OnSelectItem takes.
bool SelectItem(void* parent, const std::string& caption, const std::vector<std::string>& items,
                std::int32_t& itemIndex);

// Lets frames' EditButton show its list in a TSelectForm.
void InstallSelectForm(TFrames& frames);

} // namespace velmora
