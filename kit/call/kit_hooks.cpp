/*
 * Routes the file layer's fatal errors and reports up to take_fatal_path and show_and_log.
 */
#include "kit/call/kit_hooks.h"

#include "kit/call/errors.h"
#include "kit/console/output.h"
#include "kit/files/fatal_error.h"
#include "kit/files/file_reports.h"

void install_kit_hooks() {
  set_fatal_error_handler(take_fatal_path);
  set_file_report_writer(show_and_log);
}
