#pragma once
// What one row of a batch is converted with, taken from the settings as the row starts: the
// settings dialog stays open during a batch, and a change made there reaches the rows after,
// never the row that runs. The steps of a batch (its checks and folders before the rows, the
// join or disc image after them, its end) take one each as they start. Nothing in the batch
// reads the settings otherwise: the command builder, the join, the output names and the
// image builder read the record they are given.
#include <string>

#include "app/AppSettings.h"
#include "profiles/Profile.h"

struct JobRecord {
    // The output format: the current profile (none: no command) and its choice.
    const CProfile* profile = nullptr;
    CProfileChoice choice;
    bool hasChoice = false;
    // Where finished files go, as the settings hold it (output_names::FolderPath makes a folder
    // of it); the disc image folder is made there too.
    std::string outputFolder;
    bool joinMode = false;
    // How the encoder reads and treats the sources.
    int decodeEngine = 0;  // 0 as the probe found, 1 built-in, other values the decode script
    int copyWhenFits = 1;
    int deinterlace = 1;
    int volume = 8;        // the volume step; the encoder gets volume * 2 - 16 dB
    int loudness = 0;      // LUFS the sound is normalised to (in place of the volume step), 0 off
    int keepAllAudio = 0;  // 1: every audio track of the source, the chosen one first
    int cpuUsage = 0;      // the encoder's share of the processor, written into the shared block
    int atOnce = 0;        // rows converted side by side: 0 Auto (engine/RowSlots.h), or a count
    // Each output at most this many bytes (0: no limit): the smaller of the batch's limit and
    // the one given for this run. Disc images ignore it.
    long long targetBytes = 0;
    // Image profiles: the disc the ticked titles fill (disc_fit::Disc, 0 none), and this
    // row's share of it in bytes, its size target (0: none; set by the batch per row).
    int fitDisc = 0;
    long long discTitleBytes = 0;
    // Disc images.
    std::string discLabel;
    int dvdChapter = 0;
    int dvdForm = 0;  // a DVD image as 0 a folder, 1 a disc image (.iso), 2 both
    // 1: the computer is shut down at the end, and no message waits for an answer.
    int autoShutdown = 0;

    const CProfileChoice* Choice() const { return hasChoice ? &choice : nullptr; }
    bool IsDiscImage() const { return profile && profile->IsDiscImage(); }
    // An image profile whose titles go into a disc image (VCD, SVCD, DVD).
    bool MakesImage() const { return profile && (profile->IsVcdImage() || profile->IsDvdImage()); }

    // The settings and program values as they are now: the one place the batch reads them.
    static JobRecord FromSettings();
};
