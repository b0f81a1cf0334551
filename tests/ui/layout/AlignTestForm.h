// A shown form with an align layout, for the layout and splitter tests: the
// geometry they read back is what the offscreen platform really placed.
#pragma once

#include "qelAlign.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

class AlignForm : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<QWidget>();
        Layout = new TAlignLayout(Form.get());
        Form->resize(400, 300);
    }

    // A child of the form, given its own geometry before the layout has it.
    QWidget* Add(TAlign align, int width, int height) {
        auto* widget = new QWidget(Form.get());
        widget->setGeometry(7, 9, width, height);
        Layout->AddWidget(widget, align);
        return widget;
    }

    void Show() {
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        ASSERT_EQ(Form->size(), QSize(400, 300));
    }

    std::unique_ptr<QWidget> Form;
    TAlignLayout* Layout = nullptr; // owned by Form
};

} // namespace velmora::test
