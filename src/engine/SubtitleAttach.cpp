/*
 * Gives an item the subtitle file found beside its video. The item is written only after a file
 * has been found, and the row of the character-set table settles both the code page and the font.
 */
#include "engine/SubtitleAttach.h"

#include "app/AppSettings.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/SourceItem.h"
#include "media/SideSubtitle.h"
#include "platform/System.h"
#include "subtitle/SubtitleCharsets.h"
#include "subtitle/SubtitleText.h"

void AttachSideSubtitle(CSourceItem& item) {
    if (!Settings().AttachSideSubtitles || !item.subtitleFile.empty())
        return;
    const SideSubtitle side = FindSideSubtitle(item.path);
    if (side.path.empty())
        return;
    const std::string start = ReadFileStart(side.path);
    int row = GuessCharset(start).row;
    // A negative row means no guess, and the lookups below need a real one.
    if (row < 0)
        row = DefaultCharsetIndex(platform::SystemDefaultLangID());
    // This text only helps to choose the font, so 64 KiB at most is decoded.
    const std::string text =
        DecodeToUtf8(start.substr(0, 64 * 1024), SubtitleCharsetRow(row).codePage);
    const std::string font = FontForCharset(row, WindowsFolder() + "/fonts", text);
    item.subtitleFile = side.path;
    item.subtitleLanguage = side.language;
    item.subtitleCharset = row;
    item.subtitleCodePage = SubtitleCharsetRow(row).codePage;
    if (!font.empty())
        item.subtitleFont = font;
    item.subtitleUse = CSourceItem::TrackWhereTaken;
}
