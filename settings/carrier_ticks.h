#pragma once

// The steps of the courier selection window, on the controls' interface whatever the toolkit: 24
// check boxes kept in set.ini, section "Set", one key per courier with the value "真" (ticked) or
// "假". Nothing else in the program reads these settings.

#include <array>
#include <functional>
#include <string>

namespace kuvona {

class CheckBox;

// The couriers (UTF-8) in the order the window reads them when it opens, and the order "确定" writes
// them, which is the order of the keys in a file written from scratch. Each courier's check box, and
// its key, is named after it.
inline constexpr std::array<const char*, 24> kCarrierReadOrder = {
    "中通", "天天",   "申通",     "速尔", "汇通", "圆通",     "顺丰",     "快捷",
    "亚风", "飞康达", "韵达",     "德邦", "新邦", "中诚",     "宅急送",   "EMS",
    "DHL",  "TNT",    "中邮物流", "中铁", "星辰", "联邦国际", "联邦国内", "广东邮政"};
inline constexpr std::array<const char*, 24> kCarrierWriteOrder = {
    "中通", "天天", "圆通",   "顺丰",   "速尔",     "汇通",     "中铁",     "申通",
    "快捷", "亚风", "中诚",   "韵达",   "德邦",     "新邦",     "星辰",     "EMS",
    "DHL",  "TNT",  "飞康达", "宅急送", "中邮物流", "广东邮政", "联邦国际", "联邦国内"};

// The window's check box named `utf8Name`; null when there is none.
using CarrierBoxes = std::function<CheckBox*(const char* utf8Name)>;

// The created step: ticks each box whose key in `settingsFile` holds exactly "真", unticks the others.
void loadCarrierTicks(const std::string& settingsFile, const CarrierBoxes& boxes);
// The click of "确定": writes every box's tick to `settingsFile`, then says so.
void storeCarrierTicks(const std::string& settingsFile, const CarrierBoxes& boxes);

} // namespace kuvona
