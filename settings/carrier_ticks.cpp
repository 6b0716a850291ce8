#include "settings/carrier_ticks.h"

#include "common/gbk.h"
#include "platform/controls.h"
#include "platform/message_box.h"
#include "settings/ini.h"

namespace kuvona {
namespace {

const char* const kSettingsSection = "Set";

} // namespace

void loadCarrierTicks(const std::string& settingsFile, const CarrierBoxes& boxes)
{
    // Each key is read from the file afresh; a missing file, section or key, or any value but
    // exactly "真", leaves the box unticked.
    const std::string ticked = gbk("真");
    for (const char* name : kCarrierReadOrder) {
        const std::string value = readIniValue(settingsFile, kSettingsSection, gbk(name));
        if (CheckBox* box = boxes(name))
            box->setChecked(value == ticked);
    }
}

void storeCarrierTicks(const std::string& settingsFile, const CarrierBoxes& boxes)
{
    const std::string ticked = gbk("真");
    const std::string unticked = gbk("假");
    for (const char* name : kCarrierWriteOrder) {
        const CheckBox* box = boxes(name);
        // A failed write is not reported; the message below is shown all the same.
        writeIniValue(settingsFile, kSettingsSection, gbk(name), box && box->checked() ? ticked : unticked);
    }
    messageBox(gbk("修改成功！"), {}, BoxOk);
}

} // namespace kuvona
