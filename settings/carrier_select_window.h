#pragma once

// The courier selection window on Qt; its steps are in settings/carrier_ticks.h.

#include <QDialog>
#include <array>
#include <map>
#include <memory>
#include <string>

#include "settings/carrier_ticks.h"

class QCheckBox;

namespace kuvona {

class CheckBox;

class CarrierSelectWindow : public QDialog
{
    Q_OBJECT

public:
    // The orders in which the window reads and writes the couriers' keys.
    static constexpr const std::array<const char*, 24>& kReadOrder = kCarrierReadOrder;
    static constexpr const std::array<const char*, 24>& kWriteOrder = kCarrierWriteOrder;

    // `settingsFile` is the INI file the window reads and writes (set.ini in the program's directory).
    explicit CarrierSelectWindow(const std::string& settingsFile, QWidget* parent = nullptr);
    ~CarrierSelectWindow() override;

    // The check box whose name (and key) is `utf8Name`; null when there is none.
    QCheckBox* checkBox(const char* utf8Name) const;

private:
    // The box named `utf8Name` behind the controls' interface; null when there is none.
    CheckBox* commandBox(const char* utf8Name) const;

    std::string m_settingsFile;
    std::map<std::string, std::unique_ptr<CheckBox>> m_boxes; // by UTF-8 name
};

// programFile("set.ini").
std::string carrierSettingsFile();

// Opens CarrierSelectWindow modally on carrierSettingsFile(); returns when it has been closed.
void showCarrierSelectWindow(QWidget* parent);

} // namespace kuvona
