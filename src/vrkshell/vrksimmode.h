// The simple sim mode: the console commands "start_sim" and "stop_sim" enter
// and leave the loop mode "sim_mode".
#pragma once

#include "comtools/apis/cmdmap.h"
#include "framework/loop.h"
#include "quillon/cmdman.h"

extern const sLoopModeDesc g_SimModeDesc;
// 1 once the sim mode has been handed to the loop manager.
extern int g_fSimModeRegistered;
extern const sCmd<tCmdHandler> g_SimModeCmds[];

void RegisterSimMode();
void StartSimCmd(sCmdMsg* msg);
void StopSimCmd(sCmdMsg* msg);
