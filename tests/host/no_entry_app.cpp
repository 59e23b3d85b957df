// A shared library that loads but offers no entry routine of an application.
extern "C" __attribute__((visibility("default"))) int orvanta_not_an_entry() {
    return 0;
}
