#pragma once

// The main window as the query tests drive it: opened offscreen on a folder of the test's own, with
// its query controls found by their names.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "platform/check_list_box.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/report_list_view.h"
#include "query/query_command.h"
#include "tests/support/bytes.h"

namespace kuvona::test {

struct QueryWindow
{
    MainWindow* window = nullptr;
    QLineEdit* number = nullptr;
    QPushButton* button = nullptr;
    CheckListBox* carriers = nullptr;
    ReportListView* progress = nullptr;
};

// Every message box is answered at once. `autoSaveStep` replaces the real step, which the window
// binds when it is made, so it is set after. False when the window never became active.
inline bool openQueryWindow(QueryWindow& ui, const std::string& dir, std::function<void()> autoSaveStep)
{
    setProgramDirectory(dir);
    messageBoxSeam::clear();
    messageBoxSeam::setAutoAnswer(true);
    ui.window = new MainWindow;
    setAutoSaveStep(std::move(autoSaveStep));
    ui.window->showCentred();
    if (!QTest::qWaitForWindowActive(ui.window))
        return false;
    ui.number = ui.window->findChild<QLineEdit*>(test::ui("单号"));
    ui.button = ui.window->findChild<QPushButton*>(test::ui("快递查询"));
    ui.carriers = ui.window->findChild<CheckListBox*>(test::ui("选择列表框1"));
    ui.progress = ui.window->findChild<ReportListView*>(test::ui("进度列表框"));
    return ui.number && ui.button && ui.carriers && ui.progress;
}

} // namespace kuvona::test
