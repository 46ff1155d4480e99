// The hardware a ROM set runs on, and the hardware of the machine now
// running. A ROM set's hardware-type byte takes one of the five kinds the
// ROM builder offers; the Lynx 48K, 96K and 128K have a memory model
// (memory/models.h), the other two have none, and a set of theirs is
// refused when it is booted.
#pragma once

enum hw_kind {
    HW_LYNX48 = 0,
    HW_LYNX96 = 1,
    HW_LYNX128 = 2,
    HW_DURIRUVAVU = 3, // offered by the ROM builder; no model
    HW_VARNOK = 4,     // offered by the ROM builder; no model
    HW_KIND_COUNT = 5
};

// The hardware of the machine running (enum hw_kind), copied from the ROM
// set at every machine initialisation. Everything that differs between the
// models is looked up in that model's table (current_model(),
// memory/models.h), never by comparing this number.
inline int hw_type = HW_LYNX48;
