#include "dosfs/dos_file_services.h"
