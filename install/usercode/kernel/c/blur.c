/* A user-code kernel: the mean of the cells of its window. The engine calls blur once for every
   valid cell with one pointer per window row, each at the row's leftmost cell. */
double blur(int rows, int cols, double **window, void **user_data) {
    double sum = 0;
    int r, c;
    (void)user_data;
    for (r = 0; r < rows; r++)
        for (c = 0; c < cols; c++)
            sum += window[r][c];
    return rows > 0 && cols > 0 ? sum / (rows * cols) : 0;
}
