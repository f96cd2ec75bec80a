// vemra-host's commands. Each returns the exit status or throws ToolError.
#pragma once

#include "RenderOptions.h"

int RenderCommand(const vemra::render::RenderOptions& options);  // render IN OUT
int RegisterCommand();                                           // register
int UnregisterCommand();                                         // unregister
int InfoCommand();                                               // info
int EditCommand(int argc, char** argv, int first);  // edit [--state FILE] [--screenshot FILE.bmp]
int ValidateCommand(int argc, char** argv,
                    int first);  // validate [--plugin PATH.dll] [--level N] ...
