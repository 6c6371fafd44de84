// Preloaded into the program under the leak checker: dlclose keeps every library loaded. A library
// the program unloads before it exits (Mesa's DRI driver, when the GL context goes) is then still
// mapped when the leak check runs, so a leak inside it is reported under that library's name, and a
// suppression can name exactly that library instead of an unknown module.
extern "C" int dlclose(void *)
{
    return 0;
}
