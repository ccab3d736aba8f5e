/* Carries resources only; the tests load it as a data file. */
int tarvendo_resource_module;
