#include "settings/carrier_select_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "platform/controls_qt.h"
#include "platform/program_dir.h"
#include "platform/ui_text.h"

namespace kuvona {
namespace {

// The grid as it stands in the window: six rows of four.
const char* const kGrid[6][4] = {
    {"中通", "天天", "申通", "速尔"},   {"圆通", "顺丰", "韵达", "EMS"},
    {"汇通", "宅急送", "中诚", "快捷"}, {"亚风", "德邦", "新邦", "中铁"},
    {"星辰", "DHL", "TNT", "飞康达"},   {"中邮物流", "广东邮政", "联邦国际", "联邦国内"},
};

} // namespace

CarrierSelectWindow::CarrierSelectWindow(const std::string& settingsFile, QWidget* parent)
    : QDialog(parent), m_settingsFile(settingsFile)
{
    setObjectName(uiText("CarrierSelectWindow"));
    setWindowTitle(uiText("选择快递公司"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Client area of a 334 x 259 frame placed at 50, 50.
    setFixedSize(326, 225);
    move(50, 50);

    auto* label = new QLabel(uiText("选择好快递公司后点击确定"), this);
    label->setObjectName(uiText("标签1"));
    label->setGeometry(8, 8, 184, 24);
    label->setAccessibleName(label->text());

    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QString name = uiText(kGrid[row][column]);
            auto* box = new QCheckBox(name, this);
            box->setObjectName(name);
            box->setAccessibleName(name);
            box->setGeometry(8 + 80 * column, 32 + 24 * row, 80, 24);
            m_boxes.emplace(kGrid[row][column], std::make_unique<QtCheckBox>(box));
        }
    }

    // Neither button is the default: Enter on a check box must not store the ticks.
    auto* ok = new QPushButton(uiText("确定"), this);
    ok->setObjectName(uiText("按钮1"));
    ok->setAccessibleName(ok->text());
    ok->setGeometry(152, 192, 80, 28);
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(uiText("取消"), this);
    cancel->setObjectName(uiText("按钮2"));
    cancel->setAccessibleName(cancel->text());
    cancel->setGeometry(240, 192, 80, 28);
    cancel->setAutoDefault(false);

    const CarrierBoxes boxes = [this](const char* name) {
        return commandBox(name);
    };
    connect(ok, &QPushButton::clicked, this, [this, boxes] { storeCarrierTicks(m_settingsFile, boxes); });
    // Closing writes nothing: ticks changed since the last "确定" are dropped.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    loadCarrierTicks(m_settingsFile, boxes);
}

CarrierSelectWindow::~CarrierSelectWindow() = default;

QCheckBox* CarrierSelectWindow::checkBox(const char* utf8Name) const
{
    return findChild<QCheckBox*>(uiText(utf8Name), Qt::FindDirectChildrenOnly);
}

CheckBox* CarrierSelectWindow::commandBox(const char* utf8Name) const
{
    const auto found = m_boxes.find(utf8Name);
    return found == m_boxes.end() ? nullptr : found->second.get();
}

std::string carrierSettingsFile()
{
    return programFile("set.ini");
}

void showCarrierSelectWindow(QWidget* parent)
{
    CarrierSelectWindow window(carrierSettingsFile(), parent);
    window.exec();
}

} // namespace kuvona
