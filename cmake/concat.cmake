# cmake -DOUTPUT=file -DINPUTS="a;b" -P concat.cmake: writes the inputs one after the other.
file(WRITE "${OUTPUT}.tmp" "")
foreach(input IN LISTS INPUTS)
    file(READ "${input}" content)
    file(APPEND "${OUTPUT}.tmp" "${content}")
endforeach()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
