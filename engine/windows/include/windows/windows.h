// The Windows calls the system makes, for this machine.
#pragma once
