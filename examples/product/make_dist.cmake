# Stands in for the product's own build: fills the folder the installer carries.
# file(COPY) keeps file times and skips unchanged files, so an unchanged product
# leaves the installer alone.
file(COPY "${FROM}/" DESTINATION "${TO}")
