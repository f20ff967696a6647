#pragma once
// One place for a row running beside others: its own shared block (a name no other slot or copy
// of the program has), its own message channel, its own encoder process and logs.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ConverterEngine.h"
#include "engine/EncoderLink.h"
#include "engine/JobRecord.h"
#include "engine/ToolRun.h"
#include "platform/WindowMessage.h"

struct CConverterEngine::RowSlot {
    int number = 0;  // from 1, written into the block's rowSlot
    CEncoderLink link;
    platform::MessageReceiver receiver;
    std::unique_ptr<CToolRun> run;
    // The row it converts now (-1: idle), its place among the batch's rows, and its record.
    int row = -1;
    size_t index = 0;
    JobRecord job;
    std::string output;  // where its encoder writes
    double span = 0;     // media seconds of the row
    double frameRate = 0;
    double percent = 0;  // its progress, 0..100
    uint32_t started = 0;
    uint32_t lastShown = 0;
    bool reported = false;  // its first report reaches the batch's progress, whatever came before
    // Stopped by the batch because another row's failure ended it, not by the user.
    bool cancelled = false;

    SharedBlockLayout* Block() const { return link.Block(); }
    bool Busy() const { return row >= 0; }
};
