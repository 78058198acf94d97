// The operating system's name as the usage events report it ("linux", "windows"); one
// definition per platform, chosen by the build. Any thread.
#pragma once

const char* analyticsPlatformName();
