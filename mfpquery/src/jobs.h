// The job-option dialogs as the exports run them.
#pragma once

namespace mfpq {

int CurrentTimeText(char* output);
// The scheduled time: 1 confirmed, 0 cancelled; both outputs written either way.
int RunScheduleDialog(char* display, char* job, int mode, bool stamp);
int RunInserterDialog(int* selected, int* inverted, int initial);
int RunLogin(char* user, char* password, const char* printer, int folder, bool report_no_server);
int RunValidateDin(char* number, char** fresh);
int RunTabPrinting(int mode, char* page_list, int* manufacturer, int* source, char* image_shift,
                   const char* page_list_in, char* printer);

}  // namespace mfpq
