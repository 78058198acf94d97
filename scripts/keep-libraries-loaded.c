/* Preloaded into sanitizer test runs only: makes dlclose() keep every library loaded.
 * Mesa unloads its driver when Qt closes the X connection at exit, before LeakSanitizer
 * looks; the driver's cached objects then show as leaks from an unknown module (or from
 * whatever library is mapped there later), which no suppression can name. With the driver
 * kept, they stay reachable from its globals, as they are for any library never unloaded. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
