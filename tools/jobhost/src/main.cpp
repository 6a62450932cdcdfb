// mfpjobhost: one print job through the driver's job calls (see jobhost/jobhost.h).
#include "jobhost/jobhost.h"

int main(int argc, char** argv) { return jobhost::Main(argc, argv); }
