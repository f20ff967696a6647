/* The branding library: the texts that differ between the products built from this program.
   Each brand is this file compiled with its own BRAND_* definitions (see CMakeLists.txt). */

#define BRANDKIT_EXPORT __attribute__((visibility("default")))

/* The video types the encoder reads. No "all files" entry: adding a folder picks its files
   by testing their extensions against this text. */
#define BRANDKIT_VIDEO_FILTER                                                          \
    "Video Files|*.avi;*.divx;*.xvid;*.mp4;*.m4v;*.mov;*.qt;*.3gp;*.3g2;*.mkv;*.webm;" \
    "*.wmv;*.asf;*.flv;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.vob;*.dat;*.ts;*.mts;*.m2ts;"  \
    "*.rm;*.rmvb;*.ogv;*.ogm;*.dv;*.mxf;*.nut||"

BRANDKIT_EXPORT const char* brandkit_app_name(void) {
    return BRAND_APP_NAME;
}
BRANDKIT_EXPORT const char* brandkit_company(void) {
    return BRAND_COMPANY;
}
BRANDKIT_EXPORT const char* brandkit_fullname(void) {
    return BRAND_FULLNAME;
}
BRANDKIT_EXPORT const char* brandkit_email(void) {
    return BRAND_EMAIL;
}
BRANDKIT_EXPORT const char* brandkit_appsite(void) {
    return BRAND_APPSITE;
}
BRANDKIT_EXPORT const char* brandkit_filter(void) {
    return BRANDKIT_VIDEO_FILTER;
}
