// The options dialog, opened from a shown main window with its F2 command
// and driven like a user: typing into its fields, ticking boxes, pressing
// its buttons. The main window's boxer, store and menu are read back, and
// the settings file once the main window has closed and written it. Both
// Options*Test.cpp files build on this fixture.
#pragma once

#include "TestSupport.h"

#include "uMain.h"
#include "uTools.h"

#include "qelClasses.h"
#include "qelIni.h"
#include "qelTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test::options {

using host::TMainForm;
using host::TToolsDlg;
using Paths = std::vector<std::string>;

// Parameterised cases are named by their Name field.
template <class T> std::string CaseName(const ::testing::TestParamInfo<T>& info) {
    return info.param.Name;
}

// Runs act once the options dialog is up, opened by the main window's own
// command. Whatever act leaves open is closed, so a failing check cannot
// hang the test.
inline void WithOptions(TMainForm& main, const std::function<void(TToolsDlg& dialog)>& act) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TToolsDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no options dialog";
            return;
        }
        ran = true;
        try {
            act(*dialog);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        if (dialog->isVisible())
            dialog->close();
    });
    main.miSetOptionsClick();
    EXPECT_TRUE(ran);
}

// Answers the next modal window (a message box over the dialog) by closing
// it; its title goes to title.
inline void CloseNextModal(std::string& title) {
    QTimer::singleShot(0, [&title] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            title = box->windowTitle().toStdString();
            box->close();
        }
    });
}

inline void ShowPage(TToolsDlg& dialog, QWidget* page) {
    QTabBar* bar = dialog.PageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->tabRect(dialog.PageControl->indexOf(page)).center());
    ASSERT_EQ(dialog.PageControl->currentWidget(), page);
}

inline void TypeNumber(QSpinBox* spin, int value) {
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value));
}

inline void TypeText(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

inline void Press(QAbstractButton* button, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(button, Qt::LeftButton, modifiers);
}

// A check box reacts to its indicator and its text, not to the empty rest
// of its row.
inline void ClickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

inline void SetTick(QCheckBox* box, bool ticked) {
    if (box->isChecked() != ticked)
        ClickBox(box);
    ASSERT_EQ(box->isChecked(), ticked);
}

inline QPoint ItemCentre(QListWidget* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

inline void SelectRow(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ItemCentre(list, row));
    ASSERT_EQ(list->currentRow(), row);
}

inline Paths Items(const QListWidget* list) {
    Paths items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(list->item(i)->text().toStdString());
    return items;
}

inline Paths Items(const TStringList& list) {
    Paths items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.Strings(i));
    return items;
}


class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        auto ini = OpenPlacementIni();
        for (const char* section : {"TMainForm", "TMainForm.DataStore_Readers",
                                    "TMainForm.RecentManager", "Windows Placement"})
            ini->EraseSection(section);
        // An empty program folder: no reader is discovered at start-up.
        SetProgramFolder(Program.Path());
        ::setenv("VELMORA_TEST_READER_LOG", Plugins.File("reader.log").c_str(), 1);
        Main = std::make_unique<TMainForm>();
        Main->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(Main->DataStore.Readers().Count(), 0);
    }
    void TearDown() override {
        Main.reset();
        ::unsetenv("VELMORA_TEST_READER_LOG");
        SetProgramFolder("");
    }

    // A copy of a test plug-in in the plug-in folder of this test, made
    // once: a copy that is loaded must not be written over.
    std::string Plugin(const std::string& name) {
        const std::string path = Plugins.File(name);
        if (!std::filesystem::exists(path))
            std::filesystem::copy_file(TestPluginDir() + "/" + name, path);
        return path;
    }
    void SetReaders(const Paths& paths) {
        TStringList list;
        for (const std::string& path : paths)
            list.Add(path);
        Main->DataStore.SetReaders(list);
    }
    // Closing the main window writes the settings.
    std::string Stored(const std::string& section, const std::string& key) {
        if (Main->isVisible())
            Main->close();
        return OpenPlacementIni()->ReadString(section, key, "<none>");
    }
    std::string Stored(const std::string& key) { return Stored("TMainForm", key); }
    std::string ReaderLog() const { return ReadFileText(Plugins.File("reader.log")); }

    TempDir Program;
    TempDir Plugins;
    std::unique_ptr<TMainForm> Main;
};

} // namespace velmora::test::options
