#pragma once
// A subtitle file found beside a video as it is added, attached to its item.
class CSourceItem;

// When the setting says so and a subtitle file with the video's stem lies beside it: the
// item gets the file, its language from the name, the character set it is written in (as
// detected, else the system language's) with its code page and font, and the use
// TrackWhereTaken. The item is left as it is otherwise.
void AttachSideSubtitle(CSourceItem& item);
